/*
 * Builds, lays out and paints the content of the welcome window, and takes its clicks, keys and
 * dropped files. The constructor creates the child widgets, and refresh then brings clipboard
 * state and shortcuts up to date. layoutContent places the children at the scale given by the
 * width and leaves m_updateFeatureShift and the banner's geometry behind; paintEvent reads both
 * through featureTop and artworkSquare, so the painted badges and illustration line up with the
 * labels. Drag events pass through one acceptance test, which also decides whether the overlay
 * shows.
 */
#include "app/windows/WelcomeView.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/BundleResources.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/WelcomePalette.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/updates/UpdateReminderView.h"
#include "app/windows/WelcomeActionButton.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

struct Feature {
  const char* title;
  const char* description;
  const char* symbol;
  const DynamicColor& (*color)();
};

// The constructor and paintEvent both loop over exactly three entries, and layoutContent measures
// the literal title "Presentation Ready" to size all the titles, so a new entry or a longer title
// needs changes there too.
const Feature features[] = {
    {"Copy instantly", "Press Ctrl+C or Meta+C to copy and close.", "doc.on.doc",
     &WelcomePalette::systemGreen},
    {"Fast & Lightweight", "Always in your system tray, ready when you are.", "bolt.fill",
     &SystemColors::systemBlue},
    {"Presentation Ready", "Beautifully designed screenshots out of the box.", "sparkles",
     &WelcomePalette::systemPurple},
};

void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint) {
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& transform = painter.worldTransform();
  // The square root of the determinant is the painter's uniform scale. The symbol is requested at
  // the pixels it will cover: 38 units at scale 0.754 on a screen with ratio 2 make 57 pixels.
  const double zoom = std::sqrt(std::abs(transform.determinant()));
  QImage image = chromeSymbols().image(name, (rect.size() * ratio * zoom).toSize(), tint);
  if (image.isNull()) return;
  painter.drawImage(rect, image);
}

void fillGlow(QPainter& painter, const QColor& color, double opacity, QPointF centre,
              double radius) {
  QRadialGradient glow(centre, radius);
  QColor inner = color;
  inner.setAlphaF(opacity);
  QColor outer = color;
  outer.setAlphaF(0);
  glow.setColorAt(0, inner);
  glow.setColorAt(1, outer);
  glow.setSpread(QGradient::PadSpread);
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(centre, radius, radius);
}

// The lines a text wraps into at that width, its own line breaks kept.
QStringList wrappedLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  for (const QString& paragraph : text.split(u'\n')) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // A wrapped line's text includes the space it broke at; trimming keeps that space out of the
      // width widestLine measures.
      lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
  }
  return lines;
}

double widestLine(const QStringList& lines, const QFont& font) {
  double widest = 0;
  for (const QString& line : lines) widest = std::max(widest, measureText(line, font).width());
  return widest;
}

// The width a label of that frame wraps its text in, in whole pixels as the
// label is placed.
double textWidth(const QRectF& frame, int margin) {
  return QRectF(frame.x(), 0, frame.width(), 1).toRect().width() - 2 * margin;
}

}  // namespace

WelcomeView::WelcomeView(AppSettings& settings, std::function<void(const std::string&)> perform,
                         const WelcomeLayout::Buttons& buttons, ImportPasteboard& pasteboard,
                         AppUpdates& updates, const QString& artworkPath, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_perform(std::move(perform)),
      m_buttons(buttons),
      m_pasteboard(pasteboard) {
  setAcceptDrops(true);
  m_area = makeButton(QStringLiteral("Capture Area"), QStringLiteral("rectangle.dashed"),
                      QStringLiteral("Select an area to capture"), "captureArea");
  m_area->emphasized = true;
  m_full = makeButton(QStringLiteral("Capture Full Screen"), QStringLiteral("desktopcomputer"),
                      QStringLiteral("Capture your entire screen"), "captureFull");
  m_settingsButton =
      makeButton(QStringLiteral("Settings…"), QStringLiteral("gearshape.fill"), {}, "openSettings");
  if (buttons.demo) {
    m_test =
        makeButton(QStringLiteral("Try Demo Image"), QStringLiteral("photo.fill"), {}, "showDemo");
  }
  if (buttons.clipboard) {
    m_clipboard = makeButton(QStringLiteral("Capture from Clipboard"),
                             QStringLiteral("doc.on.clipboard"), {}, "captureFromClipboard");
    m_clipboard->setEnabled(false);
    m_clipboard->shortcut = QKeySequence(Qt::CTRL | Qt::Key_V).toString(QKeySequence::NativeText);
    m_clipboard->setToolTip(QStringLiteral("Capture from Clipboard (Ctrl+V or Meta+V)"));
  }
  if (buttons.file) {
    m_file = makeButton(QStringLiteral("Open a file"), QStringLiteral("folder"),
                        QStringLiteral("Import image or PDF from your computer"), "openFile");
  }

  const DynamicColor& label = SystemColors::label();
  const DynamicColor& secondary = WelcomePalette::secondaryText();
  addLabel(QStringLiteral("Quillmark"), label, {206, 87, 480, 44}, 34, QFont::Bold, 0, 0,
           Qt::AlignLeft, std::nullopt, false);
  addLabel(QStringLiteral("Screenshots, made simple."), secondary, {206, 139, 470, 32}, 21,
           QFont::Normal, 0, 0, Qt::AlignLeft, std::nullopt, false);
  addLabel(QStringLiteral("Capture. Mark up. Copy."), label, {70, 201, 650, 70}, 47, QFont::Black,
           0, -0.4, Qt::AlignLeft, std::nullopt, false);
  addLabel(
      QStringLiteral("Quillmark lives in the system tray. Capture an area, add\nannotations, then "
                     "press Ctrl+C or Meta+C to copy and close."),
      secondary, {70, 281, 632, 64}, 21, QFont::Normal, 4, 0, Qt::AlignLeft, std::nullopt, false);
  // Columns start at 722, 942 and 1162, as in paintEvent. The title is added before its
  // description because layoutContent looks for the title among the labels already placed.
  for (int i = 0; i < 3; ++i) {
    const double x = 722 + 220 * i;
    addLabel(QString::fromUtf8(features[i].title), label, {x, 864, 220, 30}, 20, QFont::DemiBold, 0,
             0, Qt::AlignHCenter, i, true);
    addLabel(QString::fromUtf8(features[i].description).replace(u'\n', u' '), secondary,
             {x, 902, 220, 70}, 18, QFont::Normal, 2, 0, Qt::AlignHCenter, i, false);
  }

  m_help = new QPushButton(QStringLiteral("?"), this);
  m_help->setAccessibleName(QStringLiteral("Quillmark Help"));
  m_help->setCursor(Qt::PointingHandCursor);
  connect(m_help, &QPushButton::clicked, this, [this] { showHelp(); });

  m_updateReminder = new UpdateReminderView(updates, UpdateReminderView::Style::welcome, this);
  // The banner shows and hides itself; the features make room for it.
  m_updateReminder->installEventFilter(this);

  m_dropOverlay = new ImageImportDropOverlay(false, this);
  m_dropOverlay->raise();

  m_artworkPath = artworkPath.isEmpty()
                      ? BundleResources::resourcePath(QStringLiteral("WelcomeArtwork.png"))
                      : artworkPath;

  // These two calls come last: refresh can call layoutContent, which uses the labels, help button,
  // banner and overlay without null checks.
  applyLabelColors();
  refresh();
}

WelcomeView::~WelcomeView() = default;

// Loads the illustration for the size it is about to be drawn at. An image at least that large
// both ways is kept, so shrinking the window reads nothing, while growing it past the loaded size
// reads the file again. An empty path means there is nothing to load or that loading failed
// before.
void WelcomeView::prepareArtwork(QSize devicePixels) {
  if (m_artworkPath.isEmpty() || devicePixels.isEmpty()) return;
  if (!m_artwork.isNull() && m_artwork.width() >= devicePixels.width() &&
      m_artwork.height() >= devicePixels.height())
    return;
  QImageReader reader(m_artworkPath);
  // The size is asked for before decoding, so a large file can be scaled while it is read.
  // Expanding covers the wanted size both ways, which lets the check above pass at the next paint:
  // a 2000 × 1000 file wanted at 800 × 800 is read at 1600 × 800.
  const QSize full = reader.size();
  // Never larger than the file holds.
  if (full.isValid() && full.width() > devicePixels.width() &&
      full.height() > devicePixels.height())
    reader.setScaledSize(full.scaled(devicePixels, Qt::KeepAspectRatioByExpanding));
  m_artwork = reader.read();
  // An unreadable file is not read again at every paint.
  if (m_artwork.isNull()) m_artworkPath.clear();
}

// The action is captured by value, since the string passed in may be gone by the time of a click.
// The view, as parent, owns the button.
WelcomeActionButton* WelcomeView::makeButton(const QString& title, const QString& symbol,
                                             const QString& subtitle, const std::string& action) {
  auto* button = new WelcomeActionButton(title, symbol, subtitle, this);
  connect(button, &QAbstractButton::clicked, this, [this, action] {
    if (m_perform) m_perform(action);
  });
  return button;
}

// Creates a label and records its design measures; font, position and line breaks come later from
// layoutContent. The colour is kept as a pointer, so it must outlive the view. The raw text goes
// into a property because a label with extra line spacing later holds HTML instead.
void WelcomeView::addLabel(const QString& text, const DynamicColor& color, QRectF rect, double size,
                           QFont::Weight weight, double spacing, double tracking,
                           Qt::Alignment alignment, std::optional<int> featureIndex,
                           bool featureTitle) {
  auto* view = new QLabel(text, this);
  view->setProperty("plainText", text);
  view->setTextFormat(spacing > 0 ? Qt::RichText : Qt::PlainText);
  view->setWordWrap(true);
  view->setTextInteractionFlags(Qt::NoTextInteraction);
  view->setAlignment(alignment | Qt::AlignTop);
  // Lets presses on the text fall through to the view, where they can start a window drag.
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_labels.push_back(
      {&color, view, rect, size, weight, spacing, tracking, alignment, featureIndex, featureTitle});
}

// Resolves the recorded colours for the current appearance. The help button's corner radius comes
// from its height, so this has to run again after that button is resized: a height of 32 gives a
// radius of 16 and a round button.
void WelcomeView::applyLabelColors() {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  for (const LabelSpec& spec : m_labels) {
    QPalette palette = spec.view->palette();
    palette.setColor(QPalette::WindowText, spec.color->resolve(appearance));
    spec.view->setPalette(palette);
  }
  QPalette help = m_help->palette();
  help.setColor(QPalette::ButtonText, SystemColors::label().resolve(appearance));
  m_help->setPalette(help);
  const bool dark = appearance == Appearance::dark;
  m_help->setStyleSheet(
      QStringLiteral("QPushButton { border-radius: %1px; border: 1px solid %2; background: %3;"
                     " color: %4; font-weight: 600; }")
          .arg(m_help->height() / 2)
          .arg(WelcomePalette::hairline().resolve(appearance).name(),
               dark ? QStringLiteral("#262D38") : QStringLiteral("#FFFFFF"),
               SystemColors::label().resolve(appearance).name()));
}

double WelcomeView::scale() const {
  return width() / WelcomeLayout::designWidth;
}

// isHidden tells whether the banner itself was hidden, not whether it is on screen, so the answer
// also holds before the window is shown.
double WelcomeView::featureTop() const {
  return WelcomeLayout::featureTop(WelcomeLayout::bottomRowTop(m_buttons),
                                   !m_updateReminder->isHidden(), m_updateFeatureShift);
}

QRectF WelcomeView::artworkSquare() const {
  const double s = scale();
  std::optional<double> reminderTop;
  if (!m_updateReminder->isHidden() && s > 0) reminderTop = m_updateReminder->geometry().top() / s;
  return WelcomeLayout::artworkSquare(featureTop(), reminderTop);
}

bool WelcomeView::pasteboardChanged() const {
  return m_clipboard && m_pasteboard.changeCount() != m_clipboardChangeCount;
}

// Reads the clipboard only after its change count has moved, then sets the button's state and
// texts and lays out again. The shortcuts are fetched at every call, so a change in the settings
// shows at the next refresh.
void WelcomeView::refresh() {
  if (m_clipboard && m_pasteboard.changeCount() != m_clipboardChangeCount) {
    m_clipboardChangeCount = m_pasteboard.changeCount();
    const QMimeData* contents = m_pasteboard.contents();
    const ClipboardContent content =
        contents ? ImageImportSource::clipboardContent(*contents) : ClipboardContent::none;
    QString subtitle;
    switch (content) {
      case ClipboardContent::none:
        subtitle = QStringLiteral("Copy an image or PDF to import");
        break;
      case ClipboardContent::image:
        subtitle = QStringLiteral("Import image from clipboard");
        break;
      case ClipboardContent::pdf:
        subtitle = QStringLiteral("Import PDF from clipboard");
        break;
    }
    m_clipboard->setEnabled(content != ClipboardContent::none);
    m_clipboard->subtitle = subtitle;
    m_clipboard->setAccessibleDescription(subtitle);
    m_clipboard->update();
    layoutContent();
    update();
  }
  const std::string area = m_settings.areaShortcut().symbolDescription();
  const std::string full = m_settings.fullShortcut().symbolDescription();
  // The key caps spell the keys as the menus and Settings do.
  m_area->shortcut = QString::fromStdString(area);
  m_full->shortcut = QString::fromStdString(full);
  m_area->setAccessibleDescription(QStringLiteral("Select an area to capture. Shortcut ") +
                                   QString::fromStdString(area));
  m_full->setAccessibleDescription(QStringLiteral("Capture your entire screen. Shortcut ") +
                                   QString::fromStdString(full));
  m_area->update();
  m_full->update();
}

// Answers Ctrl+V and Meta+V for the clipboard button and returns whether it took the key. Only the
// four main modifiers are compared, so a keypad flag does not matter, while Ctrl+Shift+V is
// refused. With nothing to import it returns false, and keyPressEvent hands the key to QWidget.
bool WelcomeView::performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers chord =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (key != Qt::Key_V || !m_clipboard) return false;
  if (chord != Qt::ControlModifier && chord != Qt::MetaModifier) return false;
  // What the poll has not seen yet counts.
  refresh();
  if (!m_clipboard->isEnabled()) return false;
  m_clipboard->click();
  return true;
}

void WelcomeView::mousePressEvent(QMouseEvent* event) {
  if (m_windowDrag.press(*event)) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void WelcomeView::mouseMoveEvent(QMouseEvent* event) {
  if (m_windowDrag.moved(*event)) {
    m_windowDrag.startSystemMove(*this);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void WelcomeView::mouseReleaseEvent(QMouseEvent* event) {
  m_windowDrag.release();
  QWidget::mouseReleaseEvent(event);
}

void WelcomeView::keyPressEvent(QKeyEvent* event) {
  if (performKeyEquivalent(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- Drops ---

bool WelcomeView::acceptsDrag(const QMimeData& data, bool sourceInWindow, bool offersCopy) const {
  // The owner must have set canImportFile and it must agree at this moment, the source has to
  // allow copying, and a drag begun in this same window is refused. The contents are looked at
  // last.
  if (!window() || !canImportFile || !canImportFile()) return false;
  if (!offersCopy || sourceInWindow) return false;
  return ImageImportSource::canImportPasteboard(data);
}

bool WelcomeView::dragUpdated(const QMimeData& data, bool sourceInWindow, bool offersCopy) {
  const bool accepted = acceptsDrag(data, sourceInWindow, offersCopy);
  setDropTargetActive(accepted);
  return accepted;
}

// Tests again rather than relying on the last move, as the owner's answer may have changed since.
// The drop state ends whether or not anything was imported, and the result is importFile's own.
bool WelcomeView::performDrop(const QMimeData& data, bool sourceInWindow, bool offersCopy) {
  bool imported = false;
  if (acceptsDrag(data, sourceInWindow, offersCopy) && importFile) imported = importFile(data);
  endDropTarget();
  return imported;
}

// Returns at once when nothing changes, since drag moves repeat the same value. On turning on, the
// overlay is fitted to the view and raised above its siblings.
void WelcomeView::setDropTargetActive(bool active) {
  if (m_dropTargetActive == active) return;
  m_dropTargetActive = active;
  m_dropOverlay->setVisible(active);
  if (active) {
    m_dropOverlay->setGeometry(rect());
    m_dropOverlay->raise();
  }
}

bool WelcomeView::sourceInThisWindow(const QDropEvent& event) const {
  const auto* source = qobject_cast<const QWidget*>(event.source());
  return source && source->window() == window();
}

// Entering needs the same decision as moving: Qt sends no further moves to a widget that ignores
// the enter event.
void WelcomeView::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void WelcomeView::dragMoveEvent(QDragMoveEvent* event) {
  const bool accepted =
      event->mimeData() && dragUpdated(*event->mimeData(), sourceInThisWindow(*event),
                                       event->possibleActions().testFlag(Qt::CopyAction));
  if (accepted) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void WelcomeView::dragLeaveEvent(QDragLeaveEvent*) {
  endDropTarget();
}

void WelcomeView::dropEvent(QDropEvent* event) {
  const bool imported =
      event->mimeData() && performDrop(*event->mimeData(), sourceInThisWindow(*event),
                                       event->possibleActions().testFlag(Qt::CopyAction));
  // Needed besides the call in performDrop, which is skipped when the event has no MIME data.
  endDropTarget();
  if (imported) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void WelcomeView::showHelp() {
  if (QWidget* host = window(); host && onHelp) onHelp(host);
}

// --- Layout ---

bool WelcomeView::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    applyLabelColors();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->update();
    update();
  }
  return QWidget::event(event);
}

bool WelcomeView::eventFilter(QObject* watched, QEvent* event) {
  // These events come when the banner's own hidden flag changes, even while the window is not
  // visible, which matches the isHidden test in featureTop. The event is passed on, not consumed
  // here.
  if (watched == m_updateReminder &&
      (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    layoutContent();
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void WelcomeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

// Places the children for the current width. Labels are first placed as if the features needed no
// extra shift; if the banner shows and they run past the bottom, they move up, and the banner then
// goes above the badges' final place. Resizing, a changed clipboard and the banner's showing or
// hiding all lead here.
void WelcomeView::layoutContent() {
  // Cleared first because featureTop subtracts it: a value left from the last layout would
  // displace the labels before the new overflow is measured.
  m_updateFeatureShift = 0;
  const double s = scale();
  if (s <= 0) return;
  const double k = WelcomeLayout::pointScale(s);
  const double largestScale = WelcomeLayout::largestWidth / WelcomeLayout::designWidth;
  using WelcomeLayout::scaled;
  const auto labelFont = [](const LabelSpec& spec, double size, double points) {
    QFont font = systemFont(size, spec.weight);
    if (spec.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking * points);
    return font;
  };
  // The feature titles share the size at which the longest one fits.
  const auto labelSize = [](const LabelSpec& spec, double scale, double width) {
    const double points = WelcomeLayout::pointScale(scale);
    double size = spec.size * scale;
    if (!spec.featureTitle) return size;
    const double floor = 10.5 * points;
    // At the largest width the titles start at 20 × 0.754 ≈ 15.1 pixels and lose 0.1 at a time
    // until the text fits in 220 × 0.754 − 8 ≈ 158. std::max makes the last step land on the
    // floor, which ends the loop.
    while (
        size > floor &&
        measureText(QStringLiteral("Presentation Ready"), systemFont(size, spec.weight)).width() >
            width - 8 * points) {
      size = std::max(size - 0.1 * points, floor);
    }
    return size;
  };
  const WelcomeLayout::ButtonFrames frames = WelcomeLayout::buttonFrames(m_buttons);
  const auto place = [s](WelcomeActionButton* button, const QRectF& design) {
    if (!button) return;
    button->setGeometry(scaled(design, s).toRect());
    button->setScale(s);
  };
  place(m_area, frames.area);
  place(m_full, frames.full);
  place(m_clipboard, frames.clipboard);
  place(m_file, frames.file);
  place(m_settingsButton, frames.settings);
  place(m_test, frames.demo);

  const double f = featureTop();
  std::vector<QRectF> placed(m_labels.size());
  for (std::size_t index = 0; index < m_labels.size(); ++index) {
    LabelSpec& spec = m_labels[index];
    QRectF r = scaled(spec.rect, s);
    // Feature labels are designed for badges at 766. With all buttons and no banner f is 661, so
    // they move up by 105 units and a title goes from 864 to 759.
    if (spec.featureIndex) r.translate(0, (f - 766) * s);
    // No smallest size: the texts shrink with the window as everything else
    // does, so they keep to their places at every width.
    const double size = labelSize(spec, s, r.width());
    QFont font = labelFont(spec, size, k);
    // Neighbouring feature columns keep a gap between their texts.
    const int margin = spec.featureIndex ? int(std::round(6 * k)) : 0;
    spec.view->setContentsMargins(margin, 0, margin, 0);
    QString text = spec.view->property("plainText").toString();
    if (k < 1) {
      // The font's sizes come out rounded, so a line can be a little wider
      // or narrower than the scale says and wrap elsewhere: keep the lines of
      // the largest window, in a size at which each of them fits.
      const QRectF largest = scaled(spec.rect, largestScale);
      // Wrapped with the font, size and margins of the 1060 pixel window; the breaks are then
      // fixed as newlines.
      const QStringList lines =
          wrappedLines(text, labelFont(spec, labelSize(spec, largestScale, largest.width()), 1),
                       textWidth(largest, spec.featureIndex ? 6 : 0));
      text = lines.join(u'\n');
      const double available = textWidth(r, margin);
      double fitted = size;
      // Shrinks the font until the widest of those lines fits or the size reaches 10.5 × k, where
      // a line may still be too wide and wrap once more.
      while (fitted > 10.5 * k && widestLine(lines, font) > available) {
        fitted = std::max(fitted - 0.1 * k, 10.5 * k);
        font = labelFont(spec, fitted, k);
      }
    }
    spec.view->setFont(font);
    const double spacing = spec.spacing * k;
    if (spec.spacing > 0) {
      // Extra space between lines, as a fixed line height of rich text.
      const double lineHeight = QFontMetricsF(font).lineSpacing() + spacing;
      // The text is escaped before the newlines become break tags; the other way round the tags
      // would show as text.
      spec.view->setText(QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
                             .arg(lineHeight, 0, 'f', 1)
                             .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    } else if (spec.view->text() != text) {
      spec.view->setText(text);
    }
    // The height given is practically unlimited, so the result is what the text needs. It holds no
    // extra line spacing, which is added below for the gaps: three lines have two. The label gets
    // the largest of its design height, this estimate and the height QLabel asks for.
    const QRectF bounding = QFontMetricsF(font).boundingRect(
        QRectF(0, 0, std::max(r.width() - 4, 1.0), 1e6), Qt::TextWordWrap | spec.alignment, text);
    const double lines =
        std::max(1.0, std::round(bounding.height() / QFontMetricsF(font).lineSpacing()));
    double height = std::max({r.height(), std::ceil(bounding.height() + spacing * (lines - 1)) + 2,
                              double(spec.view->heightForWidth(int(r.width())))});
    double y = r.y();
    // By design a title ends at 894 and its description starts at 902. A title that comes out
    // taller could run into it, so the description starts at least a pixel under the title's
    // actual bottom.
    if (spec.featureIndex && !spec.featureTitle) {
      for (std::size_t other = 0; other < index; ++other) {
        if (m_labels[other].featureIndex == spec.featureIndex && m_labels[other].featureTitle) {
          y = std::max(y, placed[other].bottom() + 1);
          break;
        }
      }
    }
    placed[index] = QRectF(r.x(), y, r.width(), height);
    spec.view->setGeometry(placed[index].toRect());
  }

  if (!m_updateReminder->isHidden()) {
    double bottom = 0;
    bool any = false;
    for (std::size_t index = 0; index < m_labels.size(); ++index) {
      if (!m_labels[index].featureIndex) continue;
      bottom = any ? std::max(bottom, placed[index].bottom()) : placed[index].bottom();
      any = true;
    }
    // Feature labels are to end 16 units above the bottom edge; what goes past that is e, in
    // pixels. It is stored in design units because featureTop works in those: at scale 0.75 an
    // overflow of 15 pixels becomes a shift of 20.
    const double overflow = bottom - (height() - 16 * s);
    const double e = std::max(overflow, 0.0);
    m_updateFeatureShift = e / s;
    for (std::size_t index = 0; index < m_labels.size(); ++index) {
      if (!m_labels[index].featureIndex) continue;
      placed[index].translate(0, -e);
      m_labels[index].view->setGeometry(placed[index].toRect());
    }
    // Comes after the shift is stored, since featureTop now gives the badges' final top. The
    // banner's height follows from its width, and its lower edge sits 20 units above the badges.
    const int reminderWidth = int(std::round(640 * s));
    const int reminderHeight = UpdateReminderView::preferredHeight(reminderWidth);
    m_updateReminder->setGeometry(int(std::round(726 * s)),
                                  int(std::round((featureTop() - 20) * s - reminderHeight)),
                                  reminderWidth, reminderHeight);
  }
  m_help->setGeometry(scaled(WelcomeLayout::helpButton, s).toRect());
  // The kit's control text, its question mark shrinking with its circle.
  m_help->setFont(systemFont(13 * k, QFont::DemiBold));
  applyLabelColors();
  m_dropOverlay->setGeometry(rect());
}

// --- Drawing ---

void WelcomeView::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  const bool dark = isDarkDrawingAppearance();
  const double s = scale();
  const double h = WelcomeLayout::designHeight(m_buttons);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF bounds(rect());

  painter.fillRect(bounds, WelcomePalette::backgroundBottom().resolved());
  QLinearGradient backdrop(bounds.topLeft(), bounds.bottomLeft());
  backdrop.setColorAt(0, WelcomePalette::backgroundTop().resolved());
  backdrop.setColorAt(1, WelcomePalette::backgroundBottom().resolved());
  painter.fillRect(bounds, backdrop);

  painter.save();
  // From here coordinates are design units. The lower shapes are tied to h, which is 931 with all
  // buttons and 723 without the clipboard and file buttons, so they follow the bottom edge.
  painter.scale(s, s);
  fillGlow(painter, QColor::fromRgbF(0.34, 0.65, 1.0), dark ? 0.16 : 0.13, {845, 40}, 530);
  fillGlow(painter, QColor::fromRgbF(0.58, 0.40, 1.0), dark ? 0.16 : 0.13, {1220, 85}, 460);
  fillGlow(painter, SystemColors::systemBlue().resolved(), dark ? 0.12 : 0.055, {1030, h - 120},
           440);
  fillGlow(painter, WelcomePalette::systemPurple().resolved(), dark ? 0.12 : 0.075, {1170, h}, 420);
  QPainterPath sheet;
  sheet.moveTo(490, 0);
  sheet.cubicTo(790, 205, 1170, 196, 1380, 0);
  sheet.cubicTo(1170, 580, 1250, h - 180, 680, h);
  sheet.lineTo(1406, h);
  sheet.lineTo(1406, 0);
  sheet.closeSubpath();
  sheet.setFillRule(Qt::WindingFill);
  painter.fillPath(sheet, QColor::fromRgbF(1, 1, 1, dark ? 0.025 : 0.22));
  QPainterPath line;
  line.moveTo(680, h);
  line.cubicTo(995, h - 200, 1310, h - 65, 1406, h - 260);
  painter.strokePath(line, QPen(QColor::fromRgbF(1, 1, 1, dark ? 0.08 : 0.5), 1.5));
  painter.restore();

  // Drawn with the scale undone, so its inset, corner radius and line width are the same at every
  // window size.
  QPainterPath border;
  border.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 18, 18);
  painter.strokePath(
      border,
      QPen(dark ? WelcomePalette::hairline().resolved() : QColor::fromRgbF(1, 1, 1, 0.9), 1.5));

  painter.save();
  painter.scale(s, s);
  AppBrandIcon::draw(painter, QRectF(70, 74, 106, 106));
  // The side is 0 when the space above the badges or banner runs out, and nothing is loaded then.
  // The size asked for is in device pixels: 535 units at scale 0.754 and ratio 2 make 807.
  if (const QRectF square = artworkSquare(); square.width() > 0) {
    prepareArtwork((square.size() * s * devicePixelRatioF()).toSize());
    if (!m_artwork.isNull()) painter.drawImage(square, m_artwork);
  }
  const double f = featureTop();
  for (int i = 0; i < 3; ++i) {
    // The same columns as the labels: an 86 unit circle set in by 67 has its centre at 110, the
    // middle of the 220 wide column. The hairline stands at a column's right edge, so the last
    // column has none.
    const double t = 722 + 220 * i;
    const QColor color = features[i].color().resolved();
    const QRectF oval(t + 67, f, 86, 86);
    QColor fill = color;
    fill.setAlphaF(dark ? 0.22 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(oval);
    drawSymbol(painter, QString::fromUtf8(features[i].symbol), oval.adjusted(24, 24, -24, -24),
               color);
    if (i < 2) {
      painter.setPen(QPen(WelcomePalette::hairline().resolved(0.7), 1));
      painter.drawLine(QPointF(t + 220, f + 24), QPointF(t + 220, f + 210));
    }
  }
  painter.restore();
}

}  // namespace quillmark
