#pragma once

#include "app/model/ArrowPreset.h"

namespace quillmark {

class AppSettings;
struct Composition;

// The answers of the first-run setup.
struct SetupChoices {
  // Frame screenshots on a backdrop.
  bool background = true;
  ArrowPreset arrow = ArrowPreset::basic;
  // Dark appearance.
  bool dark = false;

  bool operator==(const SetupChoices&) const = default;

  // The answers the stored settings stand for: a backdrop unless the
  // composition defaults have none, the stored arrow preset, and dark only
  // when the stored appearance is dark (following the desktop counts as light).
  static SetupChoices from(const AppSettings& settings);

  // The framing that the backdrop answer stands for: with a backdrop the
  // factory composition; without one a plain, framed image on no backdrop.
  static Composition composition(bool background);
};

}  // namespace quillmark
