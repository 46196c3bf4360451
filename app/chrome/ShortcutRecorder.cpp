/*
 * A button that, once clicked, waits for a key combination and hands it to its owner. record()
 * starts the wait, event() and keyPressEvent() steer keys to handleKey(), and Escape, an accepted
 * combination, lost focus or hiding ends it. m_recording is the state they share; it also picks
 * the title and the outline. Starts and ends are reported through onRecordingChanged, a result
 * through onRecord.
 */
#include "app/chrome/ShortcutRecorder.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/SettingsPalette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

using namespace chrome;

ShortcutRecorder::ShortcutRecorder(const CaptureShortcut& shortcut, QWidget* parent)
    : SidebarChoiceButton(parent), m_shortcut(shortcut) {
  setBordered(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { record(); });
  refreshTitle();
  setAccessibleName(QStringLiteral("Capture shortcut. Click to record a key combination."));
}

ShortcutRecorder::~ShortcutRecorder() {
  // Cleared so that nothing during the rest of the teardown can call back into an owner that may
  // be going away as well.
  onRecord = nullptr;
  onRecordingChanged = nullptr;
}

void ShortcutRecorder::setShortcut(const CaptureShortcut& shortcut) {
  m_shortcut = shortcut;
  refreshTitle();
}

void ShortcutRecorder::setExpandedLabel(bool expanded) {
  m_expandedLabel = expanded;
  refreshTitle();
}

void ShortcutRecorder::setScale(double scale) {
  // Infinity, NaN, zero and negative values are ignored and the previous scale stays, as sizes and
  // fonts are multiplied by it.
  if (!std::isfinite(scale) || scale <= 0) return;
  m_scale = scale;
  update();
}

void ShortcutRecorder::refreshTitle() {
  QString title;
  if (m_recording) {
    title = recordingTitle();
  } else {
    const std::string text =
        m_expandedLabel ? m_shortcut.spokenDescription() : m_shortcut.symbolDescription();
    title = QString::fromStdString(text);
  }
  setText(title);
  setAccessibleDescription(title);
  update();
}

void ShortcutRecorder::record() {
  if (m_recording) return;
  if (QWidget* top = window()) top->activateWindow();
  // Focus is taken before m_recording is set: keys arrive only with focus, and a focus loss while
  // recording would cancel it.
  setFocus(Qt::OtherFocusReason);
  m_recording = true;
  refreshTitle();
  if (onRecordingChanged) onRecordingChanged(true);
}

void ShortcutRecorder::endRecording() {
  // The flag drops before the callback, so a cancelRecording() made from inside it does nothing.
  m_recording = false;
  refreshTitle();
  if (onRecordingChanged) onRecordingChanged(false);
}

void ShortcutRecorder::cancelRecording() {
  if (m_recording) endRecording();
}

void ShortcutRecorder::handleKey(QKeyEvent* event) {
  // Accepted even when the key is refused below, so that it does not travel on to a parent widget,
  // where Escape might close a dialog.
  event->accept();
  // Only the key is compared, not the modifiers, so no combination with Escape can be recorded.
  // onRecord is not called.
  if (event->key() == Qt::Key_Escape) {
    endRecording();
    return;
  }
  const std::optional<CaptureShortcut> shortcut = CaptureShortcut::fromKeyEvent(*event);
  if (!shortcut) {
    // Lone modifiers arrive as presses too; only a finished key is refused.
    const int key = event->key();
    const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control ||
                              key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Super_L ||
                              key == Qt::Key_Super_R || key == Qt::Key_AltGr;
    // A refused key beeps once, not again for each repeat while it is held, and recording goes on.
    if (!modifierOnly && !event->isAutoRepeat()) QApplication::beep();
    return;
  }
  // Dropped first, so that if onRecord moves the focus away, cancelRecording() finds nothing to
  // end and the end is reported once. m_shortcut is not changed here: the title, refreshed after
  // the callback, shows the new combination only if the owner has passed it to setShortcut().
  m_recording = false;
  if (onRecord) onRecord(*shortcut);
  refreshTitle();
  if (onRecordingChanged) onRecordingChanged(false);
}

bool ShortcutRecorder::event(QEvent* event) {
  // Claiming the override keeps every application shortcut from firing: the
  // combination comes to the recorder as a key press instead.
  if (m_recording && event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  return SidebarChoiceButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
  if (m_recording) {
    handleKey(event);
    return;
  }
  SidebarChoiceButton::keyPressEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
  cancelRecording();
  SidebarChoiceButton::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
  cancelRecording();
  SidebarChoiceButton::hideEvent(event);
}

void ShortcutRecorder::viewDidMoveToWindow() {
  // Without a parent the button has been taken out of its window, so a wait for keys is given up.
  if (!parentWidget()) cancelRecording();
  SidebarChoiceButton::viewDidMoveToWindow();
}

double ShortcutRecorder::fittedFontSize(const QString& title, double width, double scale) {
  const double base = 16 * scale;
  const double measured = measureText(title, systemFont(base, QFont::Medium)).width();
  const double available = width - 32 * scale;
  // Shrinks the font in proportion to the overflow. At scale 1 and width 180 there are 148 points
  // for the title: one measuring 200 gets 16 * 0.74 = 11.84, while one that fits keeps 16. The
  // size never falls below 65 percent, 10.4 here. An empty title measures under 1 and skips the
  // division.
  const double ratio = measured < 1 ? available : available / measured;
  return base * std::clamp(ratio, 0.65, 1.0);
}

QSize ShortcutRecorder::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(180 * m_scale)),
               static_cast<int>(std::ceil(36 * m_scale)));
}

void ShortcutRecorder::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  // The inset of 0.75 is half the 1.5 line used while recording, so the thicker outline still
  // falls inside the widget.
  const QPainterPath frame = roundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), 10 * m_scale);
  if (m_expandedLabel) {
    painter.fillPath(frame, angledGradient(frame.boundingRect(), 90,
                                           {{0, SettingsPalette::controlStart().resolved()},
                                            {1, SettingsPalette::controlEnd().resolved()}}));
  } else {
    painter.fillPath(frame, EditorPalette::controlSurface().resolved());
  }
  const QColor outline = m_recording       ? SettingsPalette::accent().resolved()
                         : m_expandedLabel ? SettingsPalette::controlBorder().resolved()
                                           : EditorPalette::controlBorder().resolved();
  painter.strokePath(frame, QPen(outline, m_recording ? 1.5 : 1.0));

  const QFont font = systemFont(fittedFontSize(text(), bounds.width(), m_scale), QFont::Medium);
  const QSizeF size = measureText(text(), font);
  const QColor color = m_expandedLabel ? SettingsPalette::primaryText().resolved()
                                       : EditorPalette::primaryText().resolved();
  painter.save();
  // At the smallest font a long title can still be too wide, and is cut at the widget's edge.
  painter.setClipRect(bounds, Qt::IntersectClip);
  drawText(painter, text(), font, color,
           QPointF(16 * m_scale, bounds.center().y() - size.height() / 2));
  painter.restore();
}

}  // namespace quillmark
