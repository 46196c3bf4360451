#pragma once

// The application's one settings store, over a user-defaults suite (the
// standard one in the application). Every setting is one key with one fixed
// encoding; every read goes to the defaults at once and supplies the key's
// default, every write goes to them at once. Nothing is cached and a read
// never writes. Main thread only.
//
// Changes of the appearance, of alignment snapping and of the tool styles are
// posted synchronously under the names of SettingsNotifications.h, with this
// store as the notification's object.

#include "app/model/Ink.h"
#include "app/settings/WindowAppearance.h"
#include "platform/coding/KeyedValue.h"
#include "platform/notifications/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QString;

namespace quillmark {

enum class ArrowHeadStyle : int;
enum class ArrowPathStyle : int;
enum class ArrowPreset : int;
enum class BannerIcon : int;
enum class CounterTreatment : int;
enum class TextAlignment : int;
enum class TextBannerGradient : int;
enum class TextBannerStyle : int;
enum class Tool : int;
struct Annotation;
struct CaptureShortcut;
struct Composition;
struct SetupChoices;
class ToolStyleChange;
class UndoManager;
class UserDefaults;

class AppSettings final {
 public:
  enum class Posting : int {
    silent = 0,
    post = 1,
  };

  enum class GallerySection : int {
    borders = 0,
    backgrounds = 1,
  };

  // Stored values by key, as the defaults hold them; only managed keys.
  using PreferencesSnapshot = KeyedValue::Dictionary;

  // Brings the stored settings up to date before anyone reads them: seeds a
  // first launch and migrates the keys of older versions. The defaults and the
  // centre must outlive the store.
  explicit AppSettings(UserDefaults& defaults,
                       NotificationCenter& notifications = NotificationCenter::shared());
  ~AppSettings();
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  UserDefaults& defaults() const { return m_defaults; }

  // Called where the stored appearance takes effect, before the appearance
  // notification is posted: the application drops any appearance of its own
  // so that each window and the desktop decide.
  void setApplicationAppearanceReset(std::function<void()> reset);

  // --- Generic readers and writers ---

  // The stored number when present (the platform's number reader), else the
  // fallback; a value that is not finite gives the fallback; the result is
  // clamped to minimum...maximum, the fallback included.
  double readDouble(std::string_view key, double fallback, double minimum, double maximum) const;
  // An array of exactly four finite numbers within 0...1 (red, green, blue,
  // alpha); anything else gives the fallback.
  Ink readColor(std::string_view key, const Ink& fallback) const;
  // Unclamped. A colour with a component that is not finite cannot be
  // stored: the key is removed.
  void writeColor(const Ink& color, std::string_view key);
  // None when absent; a present but malformed value gives the fallback.
  std::optional<Ink> readOptionalColor(std::string_view key, const Ink& fallback) const;
  // None removes the key.
  void writeOptionalColor(const std::optional<Ink>& color, std::string_view key);
  // The stored Boolean when present; otherwise the resolved value of a default
  // text annotation in the stored font (bold and italic follow its traits).
  bool readAnnotationBool(std::string_view key, bool (Annotation::*resolve)() const) const;
  void writeBool(bool value, std::string_view key);
  void writeInteger(std::int64_t value, std::string_view key);
  // A number that is not finite cannot be stored: the key is removed, which
  // reads as the key's default.
  void writeDouble(double value, std::string_view key);
  void writeDouble(double value, std::string_view key, double (*transform)(double));

  // --- Application ---

  bool copyClosesEditor() const;
  void setCopyClosesEditor(bool closes);
  bool annotationSnapping() const;
  // Stores and posts only when the value changes.
  void setAnnotationSnapping(bool snaps);
  bool spotlightDimBackground() const;
  void setSpotlightDimBackground(bool dims);
  // The shape the Shapes entry draws: rectangle or circle.
  Tool shapeKind() const;
  // Any tool but a shape is ignored.
  void setShapeKind(Tool tool);

  // "gallery.backgrounds.expanded.<n>" or "gallery.borders.expanded.<n>".
  bool isGallerySectionExpanded(GallerySection section, int index) const;
  void setGallerySectionExpanded(GallerySection section, int index, bool expanded);

  // A shortcut stored as a JSON record; absent or undecodable data gives the
  // fallback (the data stays).
  CaptureShortcut shortcut(std::string_view key, const CaptureShortcut& fallback) const;
  void setShortcut(const CaptureShortcut& shortcut, std::string_view key);
  CaptureShortcut areaShortcut() const;
  void setAreaShortcut(const CaptureShortcut& shortcut);
  CaptureShortcut fullShortcut() const;
  void setFullShortcut(const CaptureShortcut& shortcut);

  // --- Appearance and setup ---

  // 0 light, 1 dark, anything else follows the desktop; absent reads 0.
  std::int64_t appearance() const;
  // Stores, lets the windows decide and posts the appearance notification.
  void setAppearance(std::int64_t appearance);
  // The same without storing anything.
  void refreshAppearance();
  // Light for 0 (also when absent), dark for 1, none otherwise.
  std::optional<WindowAppearance> windowAppearance() const;
  // As windowAppearance, but none while nothing is stored.
  std::optional<WindowAppearance> storedAppearance() const;
  bool needsSetupWizard() const;
  void markSetupWizardCompleted();

  // --- Text and banner ---

  QString fontName() const;
  void setFontName(const QString& name);
  // Unclamped; 16 when absent.
  double fontSize() const;
  void setFontSize(double size);
  double textSizePercent() const;
  void setTextSizePercent(double percent);
  bool textBold() const;
  void setTextBold(bool bold);
  bool textItalic() const;
  void setTextItalic(bool italic);
  bool textUnderline() const;
  void setTextUnderline(bool underline);
  TextAlignment textAlignment() const;
  void setTextAlignment(TextAlignment alignment);
  // Snapped to the rotation angles on reading and on writing.
  double textRotation() const;
  void setTextRotation(double degrees);
  TextBannerStyle textBanner() const;
  // A style other than none is also kept as the last banner.
  void setTextBanner(TextBannerStyle style);
  TextBannerStyle lastTextBanner() const;
  // none is ignored.
  void setLastTextBanner(TextBannerStyle style);
  // At most two gallery representatives, most recent first.
  std::vector<TextBannerStyle> recentTextBanners() const;
  void setRecentTextBanners(TextBannerStyle style);
  std::optional<bool> handwritingBold() const;
  void setHandwritingBold(std::optional<bool> bold);
  // Present only with an alpha above 0.
  std::optional<Ink> textBackdrop() const;
  void setTextBackdrop(const std::optional<Ink>& color);
  double textBackdropRounding() const;
  void setTextBackdropRounding(double rounding);
  std::optional<Ink> bannerBorderColor() const;
  void setBannerBorderColor(const std::optional<Ink>& color);
  std::optional<Ink> bannerTitleColor() const;
  void setBannerTitleColor(const std::optional<Ink>& color);
  std::optional<Ink> bannerTextColor() const;
  void setBannerTextColor(const std::optional<Ink>& color);
  std::optional<Ink> bannerBackgroundColor() const;
  void setBannerBackgroundColor(const std::optional<Ink>& color);
  std::optional<Ink> bannerIconColor() const;
  void setBannerIconColor(const std::optional<Ink>& color);
  std::optional<BannerIcon> bannerIcon() const;
  void setBannerIcon(std::optional<BannerIcon> icon);
  bool bannerIconVisible() const;
  void setBannerIconVisible(bool visible);
  TextBannerGradient bannerGradient() const;
  void setBannerGradient(TextBannerGradient gradient);
  // Stored as a colour and, for older versions, as inkR, inkG and inkB.
  Ink textColor() const;
  void setTextColor(const Ink& color);

  // --- Arrow ---

  // The text colour while a text colour is stored and no arrow colour is.
  Ink arrowColor() const;
  void setArrowColor(const Ink& color);
  ArrowPreset arrowPreset() const;
  void setArrowPreset(ArrowPreset preset);
  ArrowPathStyle arrowPathStyle() const;
  void setArrowPathStyle(ArrowPathStyle style);
  double arrowCurvature() const;
  void setArrowCurvature(double curvature);
  double arrowStraighten() const;
  void setArrowStraighten(double straighten);
  bool arrowShadow() const;
  void setArrowShadow(bool shadow);
  bool arrowGlow() const;
  void setArrowGlow(bool glow);
  double arrowGlowAmount() const;
  void setArrowGlowAmount(double amount);
  std::optional<Ink> arrowGlowColor() const;
  void setArrowGlowColor(const std::optional<Ink>& color);
  bool arrowStrokeVisible() const;
  void setArrowStrokeVisible(bool visible);
  double arrowWidth() const;
  void setArrowWidth(double width);
  bool arrowFlipCurve() const;
  void setArrowFlipCurve(bool flip);
  bool arrowFadeTail() const;
  void setArrowFadeTail(bool fade);
  Ink arrowBorder() const;
  void setArrowBorder(const Ink& color);
  double arrowBorderWidth() const;
  void setArrowBorderWidth(double width);
  ArrowHeadStyle arrowHead() const;
  void setArrowHead(ArrowHeadStyle head);

  // --- Shapes (the shared keys; see shapeKeyPrefix) ---

  Ink shapeColor() const;
  void setShapeColor(const Ink& color);
  Ink shapeFillColor() const;
  void setShapeFillColor(const Ink& color);
  bool shapeFilled() const;
  void setShapeFilled(bool filled);
  double shapeWidth() const;
  void setShapeWidth(double width);
  double shapeSize() const;
  void setShapeSize(double size);
  double rectangleRounding() const;
  void setRectangleRounding(double rounding);

  // --- Spotlight ---

  Ink spotlightColor() const;
  void setSpotlightColor(const Ink& color);
  Ink spotlightFillColor() const;
  void setSpotlightFillColor(const Ink& color);
  double spotlightSize() const;
  void setSpotlightSize(double size);
  double spotlightWidth() const;
  void setSpotlightWidth(double width);
  double spotlightIntensity() const;
  void setSpotlightIntensity(double intensity);
  double spotlightFillIntensity() const;
  void setSpotlightFillIntensity(double intensity);
  double spotlightGlowIntensity() const;
  void setSpotlightGlowIntensity(double intensity);
  double spotlightZoom() const;
  void setSpotlightZoom(double zoom);
  bool spotlightFilled() const;
  void setSpotlightFilled(bool filled);

  // --- Counter ---

  Ink counterBackground() const;
  void setCounterBackground(const Ink& color);
  Ink counterForeground() const;
  void setCounterForeground(const Ink& color);
  Ink counterBorder() const;
  void setCounterBorder(const Ink& color);
  double counterBorderWidth() const;
  void setCounterBorderWidth(double width);
  CounterTreatment counterTreatment() const;
  void setCounterTreatment(CounterTreatment treatment);
  double counterRotation() const;
  void setCounterRotation(double degrees);
  double counterShadow() const;
  void setCounterShadow(double amount);
  // Pixels.
  double counterSize() const;
  void setCounterSize(double size);
  // At least 4, no upper bound; 18 when absent or not finite.
  double counterSizePercent() const;
  void setCounterSizePercent(double percent);

  // --- Tool defaults ---

  // A new annotation of the tool at (x, y) carrying every stored default of
  // the tool.
  Annotation defaultAnnotation(Tool tool, double x, double y) const;
  // "rectangle." or "circle." for a shape tool once the shapes keep separate
  // styles; empty otherwise (the shared keys are used).
  std::string_view shapeKeyPrefix(Tool tool) const;

  // Keeps the change as the tool's default under the change's key. With an
  // undo manager the change is one named undo step ("Style <tool title>");
  // a change the tool does not keep, or one that changes nothing, stores,
  // registers and posts nothing.
  void saveToolStyle(const ToolStyleChange& change, Tool tool, UndoManager* undoManager,
                     Posting posting);
  // Gives the rectangle and the circle style sets of their own, copied from
  // the shared keys; once only.
  void splitShapeStyles();
  // The tool's factory styles, as one undo group on the manager when given.
  void resetToolDefaults(Tool tool, UndoManager* undoManager);
  // Stores the spotlight's zoom (clamped to 1...3) and size together.
  void saveSpotlightZoom(UndoManager* undoManager, Posting posting, double zoom, double size);
  // For the redact tool and a redaction colour change, the custom colour that
  // the change will remove (none when none is stored); none otherwise.
  std::optional<Ink> customColorBeforeChange(Tool tool, const ToolStyleChange& change) const;

  // --- Composition and the whole set ---

  // Rebuilt from the keys on every read.
  Composition compositionDefaults() const;
  // Posts nothing; a record that cannot be encoded removes its key.
  void setCompositionDefaults(const Composition& composition);
  // The framing of a fresh installation.
  static Composition factoryComposition();
  // The factory composition and the hand-drawn arrow style.
  void writeFactoryDefaults();
  // A document's framing as the new default, keeping the stored watermark,
  // spotlight dimming and crop.
  void rememberComposition(const Composition& composition);

  PreferencesSnapshot preferencesSnapshot() const;
  // Removes every managed key, then stores the snapshot's managed entries.
  void restorePreferences(const PreferencesSnapshot& snapshot, Posting posting);
  // Clears the managed set and stores the factory defaults; the setup wizard
  // is needed again.
  void resetAll();
  void applySetupChoices(const SetupChoices& choices);

  // Whether the key takes part in the snapshot, the restore and the reset.
  static bool isManagedKey(std::string_view key);

  // --- Size conversions for an image of this size in points ---

  // Derives textSizePercent from an older absolute fontSize, once.
  void migrateTextSizePercent(double width, double height);
  // Derives counterSizePercent from an older absolute counterSize, once.
  void migrateCounterSizePercent(double width, double height, double density);

 private:
  bool readPresentBool(std::string_view key, bool fallback) const;
  std::optional<bool> readStoredBool(std::string_view key) const;
  std::optional<KeyedValue> readJsonRecord(std::string_view key) const;
  // Stores the record's JSON; removes the key when it cannot be encoded.
  void writeJsonRecord(const std::function<KeyedValue()>& encode, std::string_view key);
  void post(std::string_view name);
  void resetApplicationAppearance();
  bool isSeparatingShapes() const;

  void runLaunchSteps();
  // Writes the change's value to its key or keys.
  void writeToolStyle(const ToolStyleChange& change, Tool tool);
  // Whether the case stores anything at all for the tool.
  static bool hasKey(const ToolStyleChange& change, Tool tool);
  void registerStyleUndo(UndoManager& undoManager, const ToolStyleChange& before, Tool tool,
                         std::optional<Ink> customColor);

  UserDefaults& m_defaults;
  NotificationCenter& m_notifications;
  std::function<void()> m_resetApplicationAppearance;
  // Undo handlers registered on a manager may outlive the store; they do
  // nothing once this is gone.
  std::shared_ptr<AppSettings*> m_lifetime;
};

}  // namespace quillmark
