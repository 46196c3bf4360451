#pragma once

class QPaintDevice;

namespace quillmark {

// A paint device of 72 dots per inch for this thread: fonts resolved against
// it have one pixel per point, so layout coordinates are points.
const QPaintDevice& textLayoutDevice();

}  // namespace quillmark
