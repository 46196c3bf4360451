#pragma once

// What assistive technologies see of the inspector's sliders: a slider role
// with the value, its range and the slider's own value description (a notch
// reads "3 of 5"), and increase and decrease actions that step it as the
// keys do.

namespace quillmark {

// Installs the accessibility factory once per process.
void installSliderAccessibility();

}  // namespace quillmark
