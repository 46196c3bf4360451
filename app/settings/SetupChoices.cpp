#include "app/settings/SetupChoices.h"

#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"

namespace quillmark {

SetupChoices SetupChoices::from(const AppSettings& settings) {
  SetupChoices choices;
  choices.background = settings.compositionDefaults().background != Background::transparent;
  choices.arrow = settings.arrowPreset();
  choices.dark = settings.appearance() == 1;
  return choices;
}

Composition SetupChoices::composition(bool background) {
  if (background) return AppSettings::factoryComposition();
  Composition composition;
  composition.background = Background::transparent;
  composition.padding = 0;
  composition.customWatermark.clear();
  composition.cornerRadius = 0;
  composition.innerCornerRadius = 0;
  composition.shadowLighting.reset();
  composition.floatingShadow = 0;
  composition.spotlightDimBackground = true;
  composition.watermarkIntensity = 0.65;
  composition.watermarkStyle.reset();
  composition.borderEnabled = false;
  composition.borderStyle = ImageBorderStyle::gradient;
  composition.borderWidth.reset();
  composition.crop = 0;
  composition.cropOffset = Point{0, 0};
  composition.widescreen.reset();
  composition.widescreenLevel = 0;
  composition.widescreenAlignment.reset();
  composition.presentationMode = ScreenshotPresentationMode::framed;
  return composition;
}

}  // namespace quillmark
