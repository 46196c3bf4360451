#include "app/editor/chrome/ImageDragHandle.h"
