#pragma once

#include "app/model/ArrowPreset.h"

namespace quillmark {

struct Composition;

// The answers of the first-run setup.
struct SetupChoices {
  // Frame screenshots on a backdrop.
  bool background = true;
  ArrowPreset arrow = ArrowPreset::basic;
  // Dark appearance.
  bool dark = false;

  bool operator==(const SetupChoices&) const = default;

  // The framing that the backdrop answer stands for: with a backdrop the
  // factory composition; without one a plain, framed image on no backdrop.
  static Composition composition(bool background);
};

}  // namespace quillmark
