/*
 * Runs the form of the save dialog: name, folder, format, size and quality, with a preview and an
 * estimated file size. The panel object holds the chosen name, folder and format, and the form
 * copies between it and its controls; saving, cancelling and choosing a folder are handed to
 * callbacks. Each change of an image setting goes through one refresh, which rewrites the labels
 * and starts a new estimate. One thumbnail is rendered in the background and shared by the
 * estimates, each of which encodes it and scales the byte count up. A generation id keeps an
 * outdated estimate from writing to the form.
 */
#include "app/editor/output/EditorExportOptions.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/chrome/SettingsPalette.h"
#include "app/editor/output/ByteCountFormat.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/ExportFormViews.h"
#include "app/editor/output/SavePanel.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/files/StandardLocations.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Sleep.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

const QStringList imageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),
                                     QStringLiteral("jpeg")};

// The name's path extension: the text after its last dot, unless the dot
// starts the name.
QString extensionOf(const QString& name) {
  // "shot.final.png" gives "png". ".hidden" gives nothing because its dot is at 0, and neither
  // does "a.b/c", where a slash follows the last dot.
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0 || name.indexOf(u'/', dot) != -1) return {};
  return name.mid(dot + 1);
}

// The extra 1 removes the dot. A name ending in a dot has an empty extension and comes back
// unchanged, dot included.
QString withoutExtension(const QString& name) {
  const QString extension = extensionOf(name);
  return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

// Where no program opens folders, xdg-open says so only on its standard
// error: the user is told here instead.
void presentRevealFailure(QWidget& form, const QString& folder) {
  QWidget* window = form.window();
  // The alert is attached to the form's window, so without a visible one nothing is shown.
  if (!window || !window->isVisible()) return;
  // For a path such as "/" the file name is empty, and the message names the whole path instead.
  auto* alert = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("Quillmark"),
      QStringLiteral("The folder “%1” could not be shown.")
          .arg(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName()),
      QMessageBox::Ok, window);
  // The path starts a line of its own: within the sentence, a break after
  // its first "/" left "“/" alone at the end of a line.
  alert->setInformativeText(
      QStringLiteral("No program on this computer opens folders. Install a file manager, or "
                     "open this folder yourself:\n“%1”")
          .arg(folder));
  alert->setWindowModality(Qt::WindowModal);
  // open returns at once, so nobody here waits to delete the alert; it frees itself when closed.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->open();
}

// Compares without regard to case and removes only the listed extensions: "photo.JPG" becomes
// "photo", while "notes.v2" keeps its ending.
QString withoutImageExtension(const QString& name) {
  return imageExtensions.contains(extensionOf(name).toLower()) ? withoutExtension(name) : name;
}

QString extensionFor(RasterExportFormat format) {
  return format == RasterExportFormat::jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png");
}

// Draws at twice the size and marks the pixmap with a ratio of 2, so 16 points become 32 pixels.
// The tint is fixed in the pixels, so callers must make the icon again when the appearance
// changes.
QIcon symbolIcon(const QString& name, double points, const QColor& tint) {
  const ControlImage image = ControlImage::symbol(name, points);
  // An image without a size falls back to a square of the requested points; otherwise the pixmap
  // would be empty.
  const QSizeF size = image.size().isEmpty() ? QSizeF(points, points) : image.size();
  QPixmap pixmap((size * 2).toSize());
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  image.drawTinted(painter, QRectF(QPointF(), size), tint);
  painter.end();
  return QIcon(pixmap);
}

const DynamicColor& mutedText() {
  static const DynamicColor color = dynamicColor(0xA8B1C2, 0x8793A9);
  return color;
}

// PNG and JPEG as two equal segments, the chosen one in the system blue.
class FormatSegmentedCell : public SegmentedCell {
 public:
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(outline, dynamicColor(0xFFFFFF, 0x223450).resolved());
    painter.setPen(QPen(dynamicColor(0xDCE5F2, 0x304666).resolved(), 0.75));
    painter.drawPath(outline);
    const QFont font = systemFont(13, QFont::Medium);
    const int count = control.segmentCount();
    for (int index = 0; index < count; ++index) {
      // The 2-unit inset leaves a gap between the selected chip and the outline.
      const QRectF segment = segmentRect(frame, index, count).adjusted(2, 2, -2, -2);
      const bool selected = control.isSelectedForSegment(index);
      const bool enabled = control.isEnabled() && control.isEnabledForSegment(index);
      if (selected) {
        QPainterPath chip;
        chip.addRoundedRect(segment, 5.5, 5.5);
        QColor blue = SystemColors::systemBlue().resolved();
        // Disabled looks differ: a selected segment fades its blue chip and keeps white text, an
        // unselected one fades its text, since it has no chip.
        if (!enabled) blue.setAlphaF(0.45);
        painter.fillPath(chip, blue);
      }
      QColor text = selected ? QColor(Qt::white) : SettingsPalette::primaryText().resolved();
      if (!enabled && !selected) text.setAlphaF(0.45);
      const QSizeF size = measureText(control.label(index), font);
      drawText(painter, control.label(index), font, text,
               QPointF(segment.center().x() - size.width() / 2,
                       segment.center().y() - size.height() / 2));
    }
  }
};

ChromeLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font,
                       const DynamicColor& color, bool wraps = false) {
  auto* label = new ChromeLabel(text, parent);
  label->setFont(font);
  label->setTextColor(color);
  label->setWordWrap(wraps);
  // Wrapping labels start at the top of their box, single-line ones are centred in its height.
  label->setAlignment(Qt::AlignLeft | (wraps ? Qt::AlignTop : Qt::AlignVCenter));
  return label;
}

QPushButton* makeButton(QWidget* parent, const QString& title,
                        ExportButton::Style style = ExportButton::Style::standard) {
  return new ExportButton(title, style, parent);
}

}  // namespace

// Both the panel and the snapshot may be absent. Without a panel the name and folder are not
// passed on; without a snapshot there is no preview, and the size labels keep their first texts.
// Initial values are set before each control's signal is connected, so changed does not run while
// later controls are still null.
EditorExportOptions::EditorExportOptions(SavePanel* panel, std::optional<CaptureSnapshot> snapshot,
                                         ThumbnailRenderer renderer)
    : QWidget(nullptr), m_panel(panel) {
  // --- Controls ---
  m_formatControl = new HandCursorSegmentedControl(this);
  m_formatControl->setCell(std::make_unique<FormatSegmentedCell>());
  m_formatControl->setSegmentCount(2);
  m_formatControl->setLabel(0, QStringLiteral("PNG"));
  m_formatControl->setLabel(1, QStringLiteral("JPEG"));
  m_formatControl->setSelectedSegment(0);
  m_formatControl->setAccessibleName(QStringLiteral("Export format"));
  QObject::connect(m_formatControl, &HandCursorSegmentedControl::activated, this,
                   [this](int) { changed(); });

  m_sizeControl = new ExportPopup(this);
  // The first item added moves the current index from -1 to 0, which would emit
  // currentIndexChanged if it were already connected.
  for (const SizeChoice& choice : sizeChoices)
    m_sizeControl->addItem(QString::fromUtf8(choice.title));
  m_sizeControl->setAccessibleName(QStringLiteral("Export image size"));
  QObject::connect(m_sizeControl, &QComboBox::currentIndexChanged, this,
                   [this](int) { changed(); });

  m_qualityControl = new HandCursorSlider(this);
  m_qualityControl->setRange(0.1, 1.0);
  m_qualityControl->setValue(0.9);
  m_qualityControl->setAccessibleName(QStringLiteral("JPEG quality"));
  QObject::connect(m_qualityControl, &HandCursorSlider::valueChanged, this,
                   [this](double) { changed(); });

  m_paddingControl = new QCheckBox(QStringLiteral("Add padding"), this);
  m_paddingControl->setFont(systemFont(13));
  m_paddingControl->setToolTip(QStringLiteral(
      "Adds a white margin equal to 4% of the image’s shorter edge. The canvas is unchanged."));
  QObject::connect(m_paddingControl, &QCheckBox::toggled, this, [this](bool) { changed(); });

  m_metadataControl = new QCheckBox(QStringLiteral("Remove metadata"), this);
  m_metadataControl->setFont(systemFont(13));
  m_metadataControl->setChecked(true);
  const QString metadataHelp = QStringLiteral(
      "Removes optional metadata present in the exported image. Original camera and location "
      "metadata are not imported into the editor. The screenshot classification is kept.");
  m_metadataControl->setToolTip(metadataHelp);
  m_metadataControl->setAccessibleDescription(metadataHelp);
  QObject::connect(m_metadataControl, &QCheckBox::toggled, this, [this](bool) { changed(); });

  m_advancedControl = new QPushButton(QStringLiteral("Advanced Options"), this);
  m_advancedControl->setCursor(Qt::PointingHandCursor);
  m_advancedControl->setAutoDefault(false);
  m_advancedControl->setFlat(true);
  m_advancedControl->setFont(systemFont(13, QFont::DemiBold));
  m_advancedControl->setStyleSheet(
      QStringLiteral("QPushButton { text-align: left; border: none; padding-left: 0; }"));
  m_advancedControl->setAccessibleDescription(
      QStringLiteral("Show or hide additional export options"));
  QObject::connect(m_advancedControl, &QPushButton::clicked, this, [this] { toggleAdvanced(); });

  m_finderControl = makeButton(this, QStringLiteral("Show in Folder"));
  m_finderControl->setFont(systemFont(13));
  m_finderControl->setIcon(
      symbolIcon(QStringLiteral("folder"), 16, SettingsPalette::accent().resolved()));
  QObject::connect(m_finderControl, &QPushButton::clicked, this, [this] { showFolder(); });

  m_nameControl = new QLineEdit(this);
  m_nameControl->setFrame(false);
  m_nameControl->setFont(systemFont(14));
  m_nameControl->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_nameControl->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  m_nameControl->setAccessibleName(QStringLiteral("File name"));
  // Focus changes of the name field reach the form through eventFilter, which tracks them and
  // repaints.
  m_nameControl->installEventFilter(this);
  // textEdited is sent for the user's typing but not for setText, so refresh can rewrite the field
  // without coming back through nameEdited.
  QObject::connect(m_nameControl, &QLineEdit::textEdited, this, [this] { nameEdited(); });

  m_folderControl = new ExportPopup(this);
  m_folderControl->setAccessibleName(QStringLiteral("Save to folder"));
  // activated is sent for a choice by the user, not for index changes made in code, so
  // folderChosen can reset the index without calling itself.
  QObject::connect(m_folderControl, &QComboBox::activated, this,
                   [this](int index) { folderChosen(index); });

  m_changeControl = makeButton(this, QStringLiteral("Change…"));
  QObject::connect(m_changeControl, &QPushButton::clicked, this, [this] { chooseFolder(); });

  m_saveControl = makeButton(this, QStringLiteral("Save Image"), ExportButton::Style::primary);
  m_saveControl->setDefault(true);
  m_saveControl->setObjectName(QStringLiteral("saveImage"));
  QObject::connect(m_saveControl, &QPushButton::clicked, this, [this] { save(); });

  m_cancelControl = makeButton(this, QStringLiteral("Cancel"));
  QObject::connect(m_cancelControl, &QPushButton::clicked, this, [this] { cancel(); });

  // --- Labels ---
  const DynamicColor& primary = SettingsPalette::primaryText();
  const DynamicColor& secondary = SettingsPalette::secondaryText();
  m_heading =
      makeLabel(this, QStringLiteral("Save Screenshot"), systemFont(24, QFont::Bold), primary);
  m_intro = makeLabel(this, QStringLiteral("Choose a location and image settings."), systemFont(14),
                      secondary);
  m_nameLabel = makeLabel(this, QStringLiteral("File name"), systemFont(13), primary);
  m_folderLabel = makeLabel(this, QStringLiteral("Save to"), systemFont(13), primary);
  m_formatLabel = makeLabel(this, QStringLiteral("Format"), systemFont(13), primary);
  m_sizeLabel = makeLabel(this, QStringLiteral("Image size"), systemFont(13), primary);
  m_qualityLabel = makeLabel(this, QStringLiteral("Quality"), systemFont(13), primary);
  m_formatHint = makeLabel(this, QStringLiteral("PNG is lossless and preserves transparency."),
                           systemFont(11), secondary, true);
  m_sizeHint = makeLabel(this, QStringLiteral("Keeps aspect ratio"), systemFont(11), secondary);
  m_metadataHint = makeLabel(this, QStringLiteral("Removes location and other optional metadata."),
                             systemFont(11), secondary, true);
  m_paddingHint = makeLabel(this, QStringLiteral("Add a white margin around the saved image."),
                            systemFont(11), secondary, true);
  m_dimensions = makeLabel(this, QStringLiteral("Preparing preview…"),
                           monospacedDigitSystemFont(12, QFont::Medium), primary);
  m_dimensionsCaption = makeLabel(this, QStringLiteral("Original size"), systemFont(11), secondary);
  m_estimate = makeLabel(this, QStringLiteral("Estimating file size…"),
                         monospacedDigitSystemFont(12, QFont::Medium), primary);
  m_estimateCaption = makeLabel(this, QStringLiteral("Estimated size"), systemFont(11), secondary);
  m_qualityValue = makeLabel(this, QStringLiteral("Lossless (PNG)"), systemFont(13), mutedText());
  m_filenameWarning = makeLabel(this, QStringLiteral("Use a file name without / or :"),
                                systemFont(10), DynamicColor::fixed(QColor(255, 59, 48)));
  m_filenameWarning->hide();

  m_preview = new ExportPreviewImage(this);
  m_progress = new ExportSpinner(this);  // last, above the preview

  // --- State ---
  m_previewGeneration = QUuid::createUuid();
  // The failure callback may arrive after the form is gone; the guarded pointer then turns it into
  // a no-op.
  revealFolder = [form = QPointer<EditorExportOptions>(this)](const std::filesystem::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    DesktopOpener::openURLReportingFailure(QUrl::fromLocalFile(path), [form, path] {
      if (form) presentRevealFailure(*form, path);
    });
  };

  // --- Frame ---
  QScreen* screen = QGuiApplication::primaryScreen();
  // The width follows the screen the dialog's accessory view is on, with the primary screen as the
  // fallback.
  if (m_panel && m_panel->accessoryView && m_panel->accessoryView->screen()) {
    screen = m_panel->accessoryView->screen();
  }
  resize(formWidth(screen ? std::optional<int>(screen->availableGeometry().width()) : std::nullopt),
         formHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  if (m_panel) m_nameControl->setText(withoutExtension(m_panel->nameFieldStringValue));

  if (snapshot) {
    const Size canvas = snapshot->canvasSize();
    // Part pixels count as whole ones: a canvas 400.3 wide at density 2 is 800.6 and becomes 801.
    m_fullSize = QSize(int(std::ceil(canvas.width * snapshot->density)),
                       int(std::ceil(canvas.height * snapshot->density)));
    if (!renderer) {
      renderer = [](const CaptureSnapshot& shot, double limit) {
        return CompositionRenderer::renderImage(shot, limit, RenderResolution::limited);
      };
    }
    // The task works on its own copies of the snapshot and renderer and does not capture the form.
    const CaptureSnapshot shot = *snapshot;
    m_thumbnail = startTask([shot, renderer](CancellationToken token) -> Task<QImage> {
      const auto render = [shot, renderer, token]() {
        // Checked on the background side, so a form closed before the work begins does not pay for
        // a render.
        token.throwIfCancelled();
        return renderer(shot, thumbnailLimit);
      };
      Expected<QImage, RenderError> image = co_await runInBackground(render);
      if (!image) throw RenderFailure(image.error());
      co_return std::move(image.value());
    });
  }
  applyAppearance();
  // Has to come last: it uses every control, the full size and the thumbnail task, and
  // startEstimate gives up at once while that task is not set.
  refresh();
}

// Gives the standard Qt controls palette colours for the current appearance, then makes the icons
// again, because their tints are fixed in pixels.
void EditorExportOptions::applyAppearance() {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  // Stays in force until the end of the method, covering the icon and menu updates called below,
  // which ask for colours without naming an appearance.
  const DrawingAppearanceScope scope(appearance);
  const QColor text = SettingsPalette::primaryText().resolve(appearance);
  for (QWidget* control :
       {static_cast<QWidget*>(m_nameControl), static_cast<QWidget*>(m_paddingControl),
        static_cast<QWidget*>(m_metadataControl), static_cast<QWidget*>(m_advancedControl)}) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, dynamicColor(0xFFFFFF, 0x2C4162).resolve(appearance));
    palette.setColor(QPalette::Window, SettingsPalette::backgroundStart().resolve(appearance));
    palette.setColor(QPalette::Button, SettingsPalette::backgroundStart().resolve(appearance));
    control->setPalette(palette);
  }
  updateAdvancedSection();
  refreshFolderMenu();
  update();
}

bool EditorExportOptions::event(QEvent* event) {
  if (isAppearanceChange(event)) applyAppearance();
  if (event->type() == QEvent::ParentChange) {
    // Moved into another window, whose appearance may differ: the controls
    // are told, as a change of appearance would tell them.
    AppearanceChangeEvent changed(AppearanceManager::shared().effectiveAppearance(this));
    for (QWidget* child : findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &changed);
    applyAppearance();
  }
  return QWidget::event(event);
}

// The spinner that cancelPreview stops is still alive here: child widgets are deleted later, by
// QWidget's destructor.
EditorExportOptions::~EditorExportOptions() {
  cancelPreview();
  endFolderAccess();
}

// Replaces whatever extension the display name has: "holiday.tiff" becomes "holiday.png". With no
// name, or an empty one, the name is made from the date.
QString EditorExportOptions::defaultFileName(const std::optional<QString>& displayName,
                                             ScreenshotFiles::Date date) {
  if (displayName && !displayName->isEmpty()) {
    return withoutExtension(*displayName) + QStringLiteral(".png");
  }
  return ScreenshotFiles::fileName(date);
}

// Leaves 100 of the screen free, within 760 to 960: 1920 gives 960, 1000 gives 900, and 800 gives
// 760, where the minimum wins over the margin.
int EditorExportOptions::formWidth(std::optional<int> visibleWidth) {
  if (!visibleWidth) return 960;
  return std::min(std::max(*visibleWidth - 100, 760), 960);
}

// Refuses blank names, the two directory names, and any name holding a slash, colon, null or line
// break. Spaces around a valid name are accepted here and trimmed by syncPanelFileName.
bool EditorExportOptions::isValidFileName(const QString& name) {
  if (name.trimmed().isEmpty()) return false;
  if (name == u"." || name == u"..") return false;
  for (const QChar character : name) {
    if (character == u'/' || character == u':' || character == QChar(0) || character == u'\n' ||
        character == u'\r') {
      return false;
    }
  }
  return true;
}

// "shot.jpeg" as PNG becomes "shot.png"; "notes.v2" as JPEG becomes "notes.v2.jpg", because ".v2"
// is not an image extension.
QString EditorExportOptions::fileNameForFormat(const QString& name, RasterExportFormat format) {
  return withoutImageExtension(name) + extensionFor(format);
}

// Scales the bytes by the ratio of pixels. A 500 by 250 preview of 50,000 bytes for a 2000 by 1000
// output gives a factor of 16, so 800,000 bytes.
std::int64_t EditorExportOptions::extrapolatedByteCount(Size output, QSize preview,
                                                        std::int64_t bytes) {
  const double previewPixels = double(preview.width()) * double(preview.height());
  // An empty preview would mean dividing by zero.
  if (previewPixels <= 0) return 0;
  const double estimate = output.width * output.height / previewPixels * double(bytes);
  // Infinite, undefined and negative results are turned into 0 before the conversion to an
  // integer.
  if (!std::isfinite(estimate) || estimate < 0) return 0;
  return std::int64_t(estimate);
}

RasterExportFormat EditorExportOptions::format() const {
  // Any state other than the second segment counts as PNG, including no selection.
  return m_formatControl->selectedSegment() == 1 ? RasterExportFormat::jpeg
                                                 : RasterExportFormat::png;
}

double EditorExportOptions::quality() const {
  return m_qualityControl->value();
}

bool EditorExportOptions::removesMetadata() const {
  return m_metadataControl->isChecked();
}

RasterExportSizing EditorExportOptions::sizing() const {
  // A popup with no selection reports -1, which becomes the first choice. The upper limit of 3
  // assumes at least four entries in sizeChoices.
  const int index = std::clamp(m_sizeControl->currentIndex(), 0, 3);
  return RasterExportSizing{sizeChoices[index].scale, m_paddingControl->isChecked()};
}

bool EditorExportOptions::hasValidFileName() const {
  return isValidFileName(m_nameControl->text());
}

// The panel's folder wins. Otherwise it is the pictures folder if it exists, then the home folder,
// and "/" when no home is known.
std::filesystem::path EditorExportOptions::destinationFolder() const {
  if (m_panel && m_panel->directory) return *m_panel->directory;
  const auto home = homeFolder();
  const std::filesystem::path homePath = home ? home.value() : std::filesystem::path("/");
  // Only a folder that is there: a file dialog given a missing one opens in
  // the working directory, and the form names what the save will use.
  const std::filesystem::path pictures = ScreenshotFolderAccess::picturesFolder(homePath);
  std::error_code error;
  // With the error code passed in, a folder that cannot be examined counts as missing instead of
  // throwing.
  return std::filesystem::is_directory(pictures, error) ? pictures : homePath;
}

QLabel& EditorExportOptions::filenameWarning() const {
  return *m_filenameWarning;
}
QLabel& EditorExportOptions::dimensions() const {
  return *m_dimensions;
}
QLabel& EditorExportOptions::dimensionsCaption() const {
  return *m_dimensionsCaption;
}
QLabel& EditorExportOptions::estimate() const {
  return *m_estimate;
}
QLabel& EditorExportOptions::qualityValue() const {
  return *m_qualityValue;
}
QLabel& EditorExportOptions::formatHint() const {
  return *m_formatHint;
}
QLabel& EditorExportOptions::sizeHintLabel() const {
  return *m_sizeHint;
}
QLabel& EditorExportOptions::intro() const {
  return *m_intro;
}

// With PNG chosen, " shot.jpg " is stored as "shot.png". The name is not validated here, so an
// invalid one reaches the panel too while it is being typed; save is what refuses it.
void EditorExportOptions::syncPanelFileName() {
  if (!m_panel) return;
  m_panel->nameFieldStringValue = fileNameForFormat(m_nameControl->text().trimmed(), format());
}

// The panel's directory has to be set before the menu is rebuilt, because refreshFolderMenu reads
// it through destinationFolder.
void EditorExportOptions::useFolder(const std::filesystem::path& folder) {
  endFolderAccess();
  m_scopedDirectory = folder;
  // Nothing grants folder access on this system: starting it always works.
  m_directoryAccessStarted = true;
  m_directoryWasChosen = true;
  if (m_panel) m_panel->directory = folder;
  refreshFolderMenu();
}

void EditorExportOptions::endFolderAccess() {
  m_scopedDirectory.reset();
  m_directoryAccessStarted = false;
}

void EditorExportOptions::cancelPreview() {
  // A new id makes a running estimate fail its generation check even if it gets past the
  // cancellation.
  m_previewGeneration = QUuid::createUuid();
  if (m_previewTask) m_previewTask->cancel();
  // Cancels the shared thumbnail as well, which startEstimate leaves alone, so this is for the end
  // of previewing and not for a change of settings.
  if (m_thumbnail) m_thumbnail->cancel();
  m_progress->stopAnimation();
}

// Checks the name itself and does not rely on the disabled button alone. The panel's name is
// brought up to date before the callback, which can then read it there.
void EditorExportOptions::save() {
  if (!hasValidFileName()) return;
  // Ends editing in whichever of the form's controls has the focus; a focused widget elsewhere is
  // left alone.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
    focus->clearFocus();
  }
  syncPanelFileName();
  if (onSave) onSave();
}

void EditorExportOptions::cancel() {
  if (onCancel) onCancel();
}

void EditorExportOptions::chooseFolder() {
  if (onChooseFolder) onChooseFolder();
}

void EditorExportOptions::folderChosen(int index) {
  // The second entry is a command, not a folder, so the menu goes back to showing the current
  // folder whatever was picked.
  m_folderControl->setCurrentIndex(0);
  if (index == 1 && onChooseFolder) onChooseFolder();
}

void EditorExportOptions::changed() {
  refresh();
}

void EditorExportOptions::toggleAdvanced() {
  m_advancedExpanded = !m_advancedExpanded;
  updateAdvancedSection();
}

void EditorExportOptions::showFolder() {
  if (revealFolder) revealFolder(destinationFolder());
}

// Typing takes this short path instead of refresh: the name does not affect the picture, so no
// estimate is started. The panel gets the name at once, which lets a later refresh read it back
// without losing what was typed.
void EditorExportOptions::nameEdited() {
  const bool valid = hasValidFileName();
  m_saveControl->setEnabled(valid);
  m_filenameWarning->setHidden(valid);
  syncPanelFileName();
}

// Brings everything that depends on the settings up to date. The panel's name is settled before
// the field is filled from it, and the estimate starts last.
void EditorExportOptions::refresh() {
  const bool jpeg = format() == RasterExportFormat::jpeg;
  m_qualityControl->setEnabled(jpeg);
  m_qualityControl->setHidden(!jpeg);
  if (jpeg) {
    // The percentage is cut, not rounded: 0.875 shows as 87%.
    m_qualityValue->setText(QString::number(int(m_qualityControl->value() * 100)) + u'%');
    m_qualityValue->setTextColor(SettingsPalette::secondaryText());
  } else {
    m_qualityValue->setText(QStringLiteral("Lossless (PNG)"));
    m_qualityValue->setTextColor(mutedText());
  }
  m_formatHint->setText(jpeg
                            ? QStringLiteral("Smaller files. Transparent areas are saved as white.")
                            : QStringLiteral("PNG is lossless and preserves transparency."));

  // Only a change of format, or the first call, rewrites the panel's name. Going from PNG to JPEG
  // turns "shot.png" into "shot.jpg" and leaves the base name alone.
  if ((!m_previousFormat || *m_previousFormat != format()) && m_panel) {
    const QString base = withoutImageExtension(m_panel->nameFieldStringValue);
    m_panel->allowedFormat = format();
    m_panel->nameFieldStringValue = base + extensionFor(format());
  }
  m_previousFormat = format();
  // The field shows the name without its image extension, which the format control decides.
  if (m_panel) m_nameControl->setText(withoutImageExtension(m_panel->nameFieldStringValue));
  refreshFolderMenu();

  // The width stays 0 without a snapshot, and the size labels then keep their initial texts.
  if (m_fullSize.width() > 0) {
    const RasterExportSizing choice = sizing();
    const Size out = RasterExportSizing::outputSize(m_fullSize.width(), m_fullSize.height(),
                                                    choice.padding, choice.scale);
    const QString pixels =
        QStringLiteral("%1 × %2 px").arg(qint64(out.width)).arg(qint64(out.height));
    m_dimensions->setText(pixels);
    m_sizeHint->setText(pixels + QStringLiteral(" (Keeps aspect ratio)"));
    // "Original size" needs both an effective scale of 1 and no padding, since a margin alone
    // already enlarges the image.
    m_dimensionsCaption->setText(RasterExportSizing::clampedScale(choice.scale) == 1 &&
                                         !choice.padding
                                     ? QStringLiteral("Original size")
                                     : QStringLiteral("Output size"));
  }
  updateAdvancedSection();
  layoutControls();
  update();
  startEstimate();
}

void EditorExportOptions::refreshFolderMenu() {
  const std::filesystem::path folder = destinationFolder();
  QString name = QString::fromStdString(folder.filename().string());
  // The root folder has no last component, so its full path is shown.
  if (name.isEmpty()) name = QString::fromStdString(folder.string());
  // Clearing and refilling changes the current index several times; the blocker keeps those steps
  // from being signalled.
  const QSignalBlocker blocker(m_folderControl);
  m_folderControl->clear();
  m_folderControl->addItem(name);
  m_folderControl->addItem(QStringLiteral("Choose another folder…"));
  m_folderControl->setItemIcon(
      0, symbolIcon(QStringLiteral("folder"), 16, SettingsPalette::accent().resolved()));
  m_folderControl->setCurrentIndex(0);
}

// Sets the arrow, the spoken state and the visibility of the four advanced rows from one flag, so
// they cannot disagree. It is also run on a change of appearance to tint the arrow again.
void EditorExportOptions::updateAdvancedSection() {
  m_advancedControl->setIcon(symbolIcon(
      m_advancedExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 11,
      SettingsPalette::accent().resolved()));
  m_advancedControl->setProperty("accessibilityValue", m_advancedExpanded
                                                           ? QStringLiteral("Expanded")
                                                           : QStringLiteral("Collapsed"));
  for (QWidget* view :
       {static_cast<QWidget*>(m_metadataControl), static_cast<QWidget*>(m_metadataHint),
        static_cast<QWidget*>(m_paddingControl), static_cast<QWidget*>(m_paddingHint)}) {
    view->setHidden(!m_advancedExpanded);
  }
}

// Runs in the background and works only with its arguments, without touching the form. The chosen
// scale is not applied to the thumbnail; it enters through the output size used to extrapolate the
// bytes.
Expected<EditorExportOptions::PreviewResult, RenderError> EditorExportOptions::encodePreview(
    QImage thumbnail, RasterExportFormat format, double quality, bool padding, double scale,
    QSize full, CancellationToken cancellation) {
  cancellation.throwIfCancelled();
  // Metadata goes regardless of the check box: the estimate measures pixels.
  // A PNG estimate encodes as Save As would, through a PNG of the thumbnail;
  // a JPEG one encodes the pixels directly.
  const RasterExportSizing sizing{1, padding};
  // Starts out as an error because there is no result yet; each branch below replaces it.
  Expected<QByteArray, RenderError> encoded = unexpected(RenderError::encoding);
  if (format == RasterExportFormat::png) {
    const Expected<QByteArray, RenderError> png = PNGCompression::pngData(thumbnail);
    if (!png) return unexpected(png.error());
    encoded = encodeRaster(png.value(), format, sizing, RasterMetadata::remove, quality);
  } else {
    encoded = encodeRasterImage(thumbnail, format, sizing, quality);
  }
  if (!encoded) return unexpected(encoded.error());
  // The encoded bytes are decoded again so that the preview shows the effects of compression and
  // the margin, not the untouched thumbnail.
  QImage decoded = QImage::fromData(encoded.value());
  if (decoded.isNull()) return unexpected(RenderError::encoding);
  // The margin is drawn at the thumbnail's scale, the same share of its
  // shorter side as of the output's.
  const Size out = RasterExportSizing::outputSize(full.width(), full.height(), padding, scale);
  // The preview's size is taken after encoding, so the margin's pixels count on both sides of the
  // ratio.
  const std::int64_t estimate =
      extrapolatedByteCount(out, decoded.size(), std::int64_t(encoded.value().size()));
  return PreviewResult{std::move(decoded), estimate};
}

// Replaces the running estimate with one for the current settings. The settings are copied before
// the task starts, so later changes to the controls do not mix into it.
void EditorExportOptions::startEstimate() {
  if (m_previewTask) m_previewTask->cancel();
  m_previewGeneration = QUuid::createUuid();
  m_previewReady = false;
  // Without a snapshot there is nothing to measure, so the labels and spinner stay as they are.
  if (!m_thumbnail) return;
  m_estimate->setText(QStringLiteral("Estimating file size…"));
  const RasterExportFormat chosenFormat = format();
  const double chosenQuality = quality();
  const RasterExportSizing chosenSizing = sizing();
  const QSize full = m_fullSize;
  const QUuid token = m_previewGeneration;
  // A copy of the handle, so that the estimates wait for the same render instead of each starting
  // one.
  const TaskHandle<QImage> thumbnail = *m_thumbnail;
  const QPointer<EditorExportOptions> weak(this);
  m_progress->startAnimation();
  m_previewTask = startTask([chosenFormat, chosenQuality, chosenSizing, full, token, thumbnail,
                             weak](CancellationToken cancellation) -> Task<> {
    try {
      // Dragging the quality slider calls this for each step. Every call cancels the one before,
      // so a run replaced during this delay ends before any encoding.
      co_await sleepFor(estimateDelay, cancellation);
      cancellation.throwIfCancelled();
      QImage image = co_await thumbnail.value();
      cancellation.throwIfCancelled();
      // The form may be destroyed during any wait, so the guarded pointer is tested after each one
      // before it is used.
      if (weak) ++weak->m_encodingCount;
      Expected<PreviewResult, RenderError> result = co_await runInBackground(
          &EditorExportOptions::encodePreview, std::move(image), chosenFormat, chosenQuality,
          chosenSizing.padding, chosenSizing.scale, full, cancellation);
      cancellation.throwIfCancelled();
      // The id differs once a newer estimate or cancelPreview has taken over; the result is then
      // dropped without touching the labels.
      if (!weak || weak->m_previewGeneration != token) co_return;
      // Goes to the general handler below, so a failed encoding and a failed thumbnail show the
      // same text.
      if (!result) throw RenderFailure(result.error());
      weak->m_preview->setImage(result.value().image);
      weak->m_previewReady = true;
      weak->m_estimate->setText(QStringLiteral("About ") +
                                formatFileByteCount(result.value().estimate));
      weak->m_progress->stopAnimation();
    } catch (const CancellationError&) {
    } catch (...) {
      // Only the current run may report a failure or stop the spinner. A cancelled one does
      // neither, because the spinner then belongs to its successor or was stopped by
      // cancelPreview.
      if (weak && weak->m_previewGeneration == token) {
        weak->m_estimate->setText(QStringLiteral("Preview unavailable. You can still try saving."));
        weak->m_progress->stopAnimation();
      }
    }
  });
}

bool EditorExportOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_nameControl &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    m_nameEditing = event->type() == QEvent::FocusIn;
    update();
  }
  // The event is watched, not consumed, so the name field still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

void EditorExportOptions::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void EditorExportOptions::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Positions are worked out in code and not by a Qt layout, so each new size needs another pass.
  layoutControls();
}

}  // namespace quillmark
