/*
 * Draws three kinds of button from one class. A primary button hands its drawing to the base class
 * after its look is applied; the others are painted here, as a background, a tinted symbol, an
 * optional keycap and, for tools and numbered entries, a title. Hover, press, selection, focus and
 * enabled state are read afresh at each drawing, so the setters store a value and ask for an
 * update.
 */
#include "app/chrome/EditorActionButton.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorPrimaryButtonCell.h"
#include "app/chrome/KeycapBadge.h"
#include "app/chrome/RaisedControl.h"
#include "app/model/Tool.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>

namespace quillmark {

using namespace chrome;

EditorActionButton::EditorActionButton(const QString& title, const QString& symbol,
                                       std::optional<int> number, QWidget* parent)
    : SidebarChoiceButton(parent), m_symbol(symbol), m_number(number) {
  setText(title);
  setBordered(false);
  setButtonType(ButtonType::momentaryPushIn);
  QString label = title;
  // The title "Crop" with the key "c" would be announced as "Crop, shortcut C".
  if (auto key = shortcutKey()) label += QStringLiteral(", shortcut ") + key->toUpper();
  setAccessibleName(label);
}

std::optional<QString> EditorActionButton::shortcutKey() const {
  if (!m_number) return std::nullopt;
  const std::optional<std::string_view> key = toolShortcutKey(*m_number);
  if (!key || key->empty()) return std::nullopt;
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(key->data(), static_cast<qsizetype>(key->size()));
}

void EditorActionButton::setQuiet(bool quiet) {
  m_quiet = quiet;
  update();
}

void EditorActionButton::setIsTool(bool isTool) {
  m_isTool = isTool;
  // Only turning the flag on touches the hover settings; turning it off leaves the pulse as it was
  // and changes just the drawing.
  if (isTool) {
    setRepeatsHoverPulse(true);
    setAnimatesOnHover(true);
    updateTrackingAreas();
  }
  update();
}

void EditorActionButton::setPrimary(bool primary) {
  m_primary = primary;
  if (primary) applyPrimaryLook();
}

void EditorActionButton::setMetrics(const EditorMetrics& metrics) {
  m_metrics = metrics;
  update();
}

void EditorActionButton::setControlSize(ControlSize size) {
  // Callers that size a whole row of buttons can include a primary one: the requested size is
  // replaced, not refused.
  SidebarChoiceButton::setControlSize(m_primary ? ControlSize::regular : size);
}

void EditorActionButton::setControlFont(const QFont& font) {
  SidebarChoiceButton::setControlFont(m_primary ? systemFont(13, QFont::DemiBold) : font);
}

// Calls the base class's size and font setters by name, so the values given here go through
// without the overrides' substitution.
void EditorActionButton::applyPrimaryLook() {
  setCell(std::make_unique<EditorPrimaryButtonCell>());
  setAttributedTitle(QColor(Qt::white), systemFont(13, QFont::DemiBold));
  setBordered(true);
  setBezelStyle(2);
  SidebarChoiceButton::setControlSize(ControlSize::regular);
  setBezelColor(EditorPalette::accent().resolved());
  setContentTintColor(QColor(Qt::white));
  SidebarChoiceButton::setControlFont(systemFont(13, QFont::DemiBold));
  setImage(ControlImage::symbol(m_symbol, 16));
  setImagePosition(ImagePosition::imageLeading);
}

void EditorActionButton::sizeToFit() {
  // The primary size is fixed and does not depend on the title's length.
  if (m_primary) {
    resize(146, 38);
  } else {
    SidebarChoiceButton::sizeToFit();
  }
}

void EditorActionButton::mouseEntered() {
  SidebarChoiceButton::mouseEntered();
  // The base class handles the event first; this flag serves only the faint background painted in
  // drawRect.
  m_hovered = true;
  update();
}

void EditorActionButton::mouseExited() {
  SidebarChoiceButton::mouseExited();
  m_hovered = false;
  update();
}

// In a button 64 by 56 the symbol starts at x = 24, with y = 8 for a tool and y = 20 for a plain
// button.
QRectF EditorActionButton::iconRect(const QSizeF& size, bool toolOrNumbered) {
  const double x = size.width() / 2 - 8;
  // Tools sit 8 points below the top; other buttons are centred.
  return QRectF(x, toolOrNumbered ? 8 : size.height() / 2 - 8, 16, 16);
}

// Begins where the symbol's right edge ends: x = 40 in a button 64 wide, level with the top.
QRectF EditorActionButton::keycapRect(const QSizeF& size) {
  return QRectF(size.width() / 2 + 8, 0, 14, 14);
}

void EditorActionButton::drawRect(QPainter& painter) {
  if (m_primary) {
    SidebarChoiceButton::setControlSize(ControlSize::regular);
    SidebarChoiceButton::drawRect(painter);
    return;
  }
  const QRectF bounds(rect());
  const bool enabled = isEnabled();
  const bool toolOrNumbered = m_number.has_value() || m_isTool;
  // A plain symbol button that is on keeps its ordinary look; only tools and numbered entries show
  // selection.
  const bool selectedLook = state() && toolOrNumbered;
  const bool dark = isDarkEditorAppearance();

  QColor text;
  if (!enabled) {
    text = EditorPalette::disabledText().resolved();
  } else if (selectedLook) {
    text = dark ? selectedTint().resolved() : EditorPalette::accent().resolved();
  } else {
    text = m_quiet ? EditorPalette::secondaryText().resolved()
                   : EditorPalette::primaryText().resolved();
  }

  // The quarter-point inset keeps the rounded edge just inside the bounds. The same path serves
  // the hover fill and the focus ring.
  const QPainterPath background = roundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 6);
  if (selectedLook) {
    // The selection chip is told about the press itself, so the hover and press fill below is left
    // to unselected buttons.
    drawSelectionChip(painter, enabled, isDown(), bounds);
  } else if (isDown() || m_hovered) {
    painter.fillPath(background, SystemColors::label().resolved(isDown() ? 0.09 : 0.04));
  }
  if (hasFocus()) {
    painter.strokePath(background, QPen(SystemColors::controlAccent().resolved(0.5), 2.5));
  }

  QColor icon = text;
  // In the light appearance an enabled, unselected dock symbol is drawn in the secondary colour,
  // even where its title has the primary one.
  if (!dark && enabled && !selectedLook && toolOrNumbered) {
    icon = EditorPalette::secondaryText().resolved();
  }
  ControlImage symbolImage = ControlImage::symbol(m_symbol, 16);
  // Plain buttons paint no title, so the text is attached to the symbol as its description.
  symbolImage.setAccessibilityDescription(this->text());
  symbolImage.drawTinted(painter, iconRect(bounds.size(), toolOrNumbered), icon);

  if (auto key = shortcutKey()) {
    KeycapBadge::draw(painter, KeycapBadge{key->toUpper(), selectedLook, enabled},
                      keycapRect(bounds.size()));
  }
  if (toolOrNumbered) {
    const QFont font = systemFont(11.5, QFont::Medium);
    const QSizeF size = measureText(this->text(), font);
    // The line box ends 6 points above the bottom.
    drawText(painter, this->text(), font, text,
             QPointF(bounds.center().x() - size.width() / 2, bounds.height() - 6 - size.height()));
  }
}

}  // namespace quillmark
