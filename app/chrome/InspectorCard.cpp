/*
 * Stacks inspector rows in a vertical layout and gives the block its look. Callers fill the card
 * through addHeader and groups, and addToStack places it in the outer stack. The presentation
 * chosen at construction decides the rest: a card pads its rows and paints a frame, a section does
 * neither and relies on an InspectorSeparator placed before it.
 */
#include "app/chrome/InspectorCard.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/StackSpacing.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmark {

// The padding is zeroed for a section before it is stored, so padding() reports 0 as well. Layouts
// take whole pixels, so padding and spacing are rounded: 7.5 becomes 8.
InspectorCard::InspectorCard(Presentation presentation, double spacing, double padding,
                             QWidget* parent)
    : RedrawsOnAppearanceChange(parent),
      m_presentation(presentation),
      m_padding(presentation == Presentation::section ? 0 : padding),
      m_groups(new QVBoxLayout(this)) {
  const int inset = static_cast<int>(std::lround(m_padding));
  m_groups->setContentsMargins(inset, inset, inset, inset);
  m_groups->setSpacing(static_cast<int>(std::lround(spacing)));
  m_groups->setAlignment(Qt::AlignTop);
}

void InspectorCard::addHeader(const QString& title, const QString& detail, QWidget* accessory) {
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  auto* label = new ChromeLabel(title);
  label->setFont(systemFont(accessory ? 11 : 13, QFont::DemiBold));
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addStretch(1);
  if (accessory) row->addWidget(accessory, 0, Qt::AlignVCenter);
  // The label and the accessory become children of the card here, because its layout adopts the
  // widgets of a row added to it; the card then deletes them with itself.
  m_groups->addLayout(row);
  if (!detail.isEmpty()) {
    auto* detailLabel = new ChromeLabel(detail);
    detailLabel->setWordWrap(true);
    detailLabel->setFont(systemFont(11));
    detailLabel->setTextColor(SystemColors::secondaryLabel());
    m_groups->addWidget(detailLabel);
  }
}

void InspectorCard::addToStack(QVBoxLayout* stack, double spacing) {
  if (!stack) return;
  // The count is taken before the card is added, so the first section in an empty stack gets no
  // separator.
  if (m_presentation == Presentation::section && stack->count() > 0) {
    addCustomSpacing(*stack, spacing);
    stack->addWidget(new InspectorSeparator());
    addCustomSpacing(*stack, spacing);
  }
  stack->addWidget(this);
}

void InspectorCard::paintEvent(QPaintEvent*) {
  if (m_presentation == Presentation::section) return;
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path =
      chrome::roundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 8);
  painter.fillPath(path, EditorPalette::cardFill().resolved());
  painter.strokePath(path, QPen(EditorPalette::controlBorder().resolved(), 0.75));
}

InspectorSeparator::InspectorSeparator(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  // Just the height is fixed; the width comes from the layout, and painting fills whatever
  // rectangle results.
  setFixedHeight(1);
}

void InspectorSeparator::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.fillRect(rect(), SystemColors::separator().resolved());
}

}  // namespace quillmark
