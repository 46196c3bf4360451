#pragma once

// The inspector's panels as the editor drives them: the tool options
// (app/editor/options), the watermark page and the composition sidebar
// (app/editor/panels).

#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/CompositionSwatches.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
