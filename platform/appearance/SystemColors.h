#pragma once

// The desktop's named colours, as one fixed light and dark table: what the
// windows use for labels, separators, the accent and the like.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::SystemColors {

const DynamicColor& label();
const DynamicColor& secondaryLabel();
const DynamicColor& tertiaryLabel();
const DynamicColor& quaternaryLabel();
const DynamicColor& separator();
const DynamicColor& controlAccent();
const DynamicColor& systemBlue();
const DynamicColor& controlBackground();
const DynamicColor& windowBackground();
const DynamicColor& disabledControlText();
const DynamicColor& controlText();

}  // namespace quillmark::SystemColors
