#include "app/model/RedactionTreatment.h"

#include <array>

namespace quillmark {

std::string_view title(RedactionTreatment value) {
  switch (value) {
    case RedactionTreatment::solid:
      return "Solid";
    case RedactionTreatment::labeled:
      return "Labeled";
    case RedactionTreatment::pattern:
      return "Pattern";
  }
  return {};
}

std::span<const RedactionTreatment> redactionTreatmentPickerOrder() {
  static constexpr std::array<RedactionTreatment, 2> order{RedactionTreatment::solid,
                                                           RedactionTreatment::pattern};
  return order;
}

}  // namespace quillmark
