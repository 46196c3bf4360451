#include "app/chrome/ImageDragHandle.h"
