#include "app/model/CounterTreatment.h"

namespace quillmark {

std::string_view title(CounterTreatment value) {
  switch (value) {
    case CounterTreatment::filledCircle:
      return "Circle";
    case CounterTreatment::outlineCircle:
      return "Outlined circle";
    case CounterTreatment::filledSquare:
      return "Square";
    case CounterTreatment::outlineSquare:
      return "Outlined square";
    case CounterTreatment::pin:
      return "Pin";
  }
  return {};
}

}  // namespace quillmark
