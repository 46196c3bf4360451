#include "app/editor/panels/EditorWatermarkOptionsView.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/options/OptionSliders.h"
#include "app/model/WatermarkPlacement.h"
#include "platform/appearance/AppearanceManager.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace quillmark {

namespace {

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString percent(double fraction) {
  return QString::number(static_cast<long long>(std::round(fraction * 100))) + QStringLiteral("%");
}

// The rounded box around the text field.
class FieldBox : public QFrame {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
    painter.setBrush(QColor(appearance == Appearance::dark ? 0x16263F : 0xF5F8FE));
    painter.setPen(QPen(EditorPalette::controlBorder().resolve(appearance), 0.75));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The field inside follows the appearance the box is drawn in.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
      QPalette palette = field->palette();
      const QColor text = EditorPalette::primaryText().resolve(appearance);
      const QColor placeholder = EditorPalette::secondaryText().resolve(appearance);
      if (palette.color(QPalette::Text) == text && palette.color(QPalette::PlaceholderText) == placeholder)
        continue;
      palette.setColor(QPalette::Text, text);
      palette.setColor(QPalette::PlaceholderText, placeholder);
      field->setPalette(palette);
    }
  }
};

class SymbolView : public QWidget {
 public:
  SymbolView(QString symbol, QSize size) : m_symbol(std::move(symbol)) { setFixedSize(size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
    const double side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    ControlImage::symbol(m_symbol, side)
        .drawTinted(painter, square, EditorPalette::secondaryText().resolve(appearance));
  }

 private:
  QString m_symbol;
};

}  // namespace

// --- WatermarkPlacementButton ---

WatermarkPlacementButton::WatermarkPlacementButton(WatermarkPlacement placement, QWidget* parent)
    : QAbstractButton(parent), m_placement(placement) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(28);
  setMinimumWidth(20);
  setAccessibleName(QStringLiteral("Watermark placement: ") + qtext(title(placement)));
  setToolTip(qtext(title(placement)));
}

QPointF WatermarkPlacementButton::dotFraction(WatermarkPlacement placement) {
  return {0.23 + 0.27 * column(placement), 0.23 + 0.27 * row(placement)};
}

void WatermarkPlacementButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const DrawingAppearanceScope scope(this);
  const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  const bool on = isChecked();
  if (on) {
    drawSelectionChip(painter, isEnabled(), isDown(), frame);
  } else {
    QPainterPath path;
    path.addRoundedRect(frame, 5, 5);
    if (isDarkEditorAppearance()) {
      drawDarkRaisedControl(painter, path);
    } else {
      drawLightRaisedControl(painter, path);
    }
  }
  const QPointF fraction = dotFraction(m_placement);
  const QPointF centre(width() * fraction.x(), height() * fraction.y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(editorControlTint(on, isEnabled()));
  painter.drawEllipse(centre, 2.5, 2.5);
}

// --- EditorWatermarkOptionsView ---

EditorWatermarkOptionsView::EditorWatermarkOptionsView(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* document = new EditorSurface();
  document->setFlippedCoordinates(true);
  scroll->setWidget(document);
  outer->addWidget(scroll, 1);
  outer->addSpacing(8);
  auto* separatorRow = new QHBoxLayout();
  separatorRow->setContentsMargins(12, 0, 12, 0);
  separatorRow->addWidget(new InspectorSeparator());
  outer->addLayout(separatorRow);
  outer->addSpacing(8);
  auto* resetRow = new QHBoxLayout();
  resetRow->setContentsMargins(12, 0, 12, 0);
  m_resetButton = new EditorResetButton();
  m_resetButton->setText(QStringLiteral("Reset Settings"));
  m_resetButton->setAttributedTitle(EditorPalette::accent().resolved(),
                                    systemFont(13, QFont::Medium));
  m_resetButton->setAccessibleName(QStringLiteral("Reset watermark settings"));
  m_resetButton->setToolTip(
      QStringLiteral("Restore default watermark content, style and placement"));
  m_resetButton->setFixedHeight(48);
  connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetClicked(); });
  resetRow->addWidget(m_resetButton);
  outer->addLayout(resetRow);

  auto* root = new QVBoxLayout(document);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(6);
  root->setAlignment(Qt::AlignTop);

  auto* card = new InspectorCard(InspectorCard::Presentation::section, 5, 10);
  QVBoxLayout* groups = card->groups();

  auto* header = new QHBoxLayout();
  header->addWidget(new SymbolView(QStringLiteral("water.waves"), QSize(28, 28)), 0,
                    Qt::AlignVCenter);
  header->addWidget(makeLabel(QStringLiteral("Watermark"), 17, true), 0, Qt::AlignVCenter);
  header->addStretch(1);
  m_enabled = new HandCursorSwitch();
  m_enabled->setAccessibleName(QStringLiteral("Watermark"));
  m_enabled->setToolTip(QStringLiteral("Show or hide your watermark"));
  header->addWidget(m_enabled, 0, Qt::AlignVCenter);
  groups->addLayout(header);
  groups->addWidget(makeLabel(QStringLiteral("Add a professional watermark to your screenshot."), 10));

  addSection(groups, QStringLiteral("Type"));
  m_type = makeSegments({QStringLiteral("Tiled"), QStringLiteral("Single")},
                        {QStringLiteral("circle.grid.3x3.fill"), QStringLiteral("doc.on.doc")},
                        QStringLiteral("Watermark type"));
  connect(m_type, &HandCursorSegmentedControl::activated, this, [this] { typeChanged(); });
  groups->addWidget(m_type);
  m_typeHelp = makeLabel(QString(), 10);
  groups->addWidget(m_typeHelp);

  addSection(groups, QStringLiteral("Content"));
  auto* box = new FieldBox();
  box->setFixedHeight(32);
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(8, 0, 8, 0);
  m_content = new MarkedTextField();
  m_content->setFrame(false);
  m_content->setAttribute(Qt::WA_TranslucentBackground);
  m_content->setStyleSheet(QStringLiteral("background: transparent;"));
  m_content->setFixedHeight(24);
  m_content->setFont(systemFont(12));
  m_content->setPlaceholderText(QStringLiteral("Enter watermark text"));
  m_content->setAccessibleName(QStringLiteral("Watermark text"));
  m_content->setAccessibleDescription(
      QStringLiteral("Updates as you type. Leave blank for no watermark. Maximum 200 "
                     "characters."));
  boxLayout->addWidget(m_content, 1, Qt::AlignVCenter);
  groups->addWidget(box);

  addSection(groups, QStringLiteral("Style"));
  auto* colorRow = new QHBoxLayout();
  colorRow->setSpacing(8);
  colorRow->addWidget(makeLabel(QStringLiteral("Color Mode"), 11));
  m_color = makeSegments({QStringLiteral("Adaptive"), QStringLiteral("Light"), QStringLiteral("Dark")},
                         {}, QStringLiteral("Watermark color mode"));
  m_color->setFixedWidth(166);
  connect(m_color, &HandCursorSegmentedControl::activated, this, [this] { colorChanged(); });
  colorRow->addWidget(m_color);
  colorRow->addStretch(1);
  groups->addLayout(colorRow);

  m_opacity = new ToolOptionSlider();
  m_opacity->setRange(0, 1);
  m_opacity->setValue(0.3);
  m_opacity->setAccessibleName(QStringLiteral("Watermark intensity"));
  groups->addWidget(makeSliderRow(QStringLiteral("Opacity"), m_opacity, true));
  groups->addWidget(makeSliderRow(QStringLiteral("Size"),
                                  makeStyleSlider(QStringLiteral("Size"), 18, 8, 72), false));
  groups->addWidget(makeSliderRow(QStringLiteral("Weight"),
                                  makeStyleSlider(QStringLiteral("Weight"), 1, 0, 2), true));

  m_single = new QWidget();
  auto* single = new QVBoxLayout(m_single);
  single->setContentsMargins(0, 0, 0, 0);
  single->setSpacing(6);
  addSection(single, QStringLiteral("Placement"));
  auto* placementRow = new QHBoxLayout();
  placementRow->setSpacing(12);
  auto* grid = new QWidget();
  grid->setFixedWidth(125);
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(3);
  for (WatermarkPlacement placement : allCases<WatermarkPlacement>()) {
    auto* cell = new WatermarkPlacementButton(placement);
    connect(cell, &QAbstractButton::clicked, this, [this, cell] { positionChanged(*cell); });
    gridLayout->addWidget(cell, row(placement), column(placement));
    m_positions.push_back(cell);
    m_advanced.push_back(cell);
  }
  placementRow->addWidget(grid, 0, Qt::AlignVCenter);
  placementRow->addWidget(makeLabel(QStringLiteral("Choose where to place your watermark."), 10),
                          1, Qt::AlignVCenter);
  single->addLayout(placementRow);
  single->addWidget(makeSliderRow(QStringLiteral("Insets"),
                                  makeStyleSlider(QStringLiteral("Insets"), 24, 0, 200), false));
  single->addWidget(makeLabel(QStringLiteral("Distance from the edges of the screenshot."), 10));
  groups->addWidget(m_single);

  m_tiled = new QWidget();
  auto* tiled = new QVBoxLayout(m_tiled);
  tiled->setContentsMargins(0, 0, 0, 0);
  tiled->setSpacing(6);
  addSection(tiled, QStringLiteral("Tiled Settings"));
  tiled->addWidget(makeSliderRow(QStringLiteral("Scale"),
                                 makeStyleSlider(QStringLiteral("Scale"), 1, 0.25, 3), true));
  tiled->addWidget(makeSliderRow(QStringLiteral("Spacing"),
                                 makeStyleSlider(QStringLiteral("Spacing"), 120, 24, 400), false));
  tiled->addWidget(makeSliderRow(QStringLiteral("Angle"),
                                 makeStyleSlider(QStringLiteral("Angle"), -30, -90, 90), false));
  addSection(tiled, QStringLiteral("Appearance"));
  m_appearanceSelector = makeSegments({QStringLiteral("Subtle"), QStringLiteral("Standard")}, {},
                                      QStringLiteral("Watermark appearance"));
  connect(m_appearanceSelector, &HandCursorSegmentedControl::activated, this,
          [this] { appearanceChanged(); });
  tiled->addWidget(m_appearanceSelector);
  groups->addWidget(m_tiled);

  m_infoCard = new InspectorCard(InspectorCard::Presentation::section, 6, 10);
  auto* infoRow = new QHBoxLayout();
  infoRow->setSpacing(8);
  infoRow->addWidget(new SymbolView(QStringLiteral("info.circle"), QSize(16, 16)), 0, Qt::AlignTop);
  m_info = makeLabel(QString(), 10);
  infoRow->addWidget(m_info, 1, Qt::AlignTop);
  m_infoCard->groups()->addLayout(infoRow);
  groups->addWidget(m_infoCard);

  card->addToStack(root, 8);
  root->addStretch(1);
  setMinimumWidth(220);
  update(Composition(), false);
}

EditorWatermarkOptionsView::~EditorWatermarkOptionsView() {
  // Sliders destroyed in a drag still close their bracket; nobody listens.
  onChange = nullptr;
  onTracking = nullptr;
  onReset = nullptr;
  for (auto& [name, slider] : m_sliders) slider->onTracking = nullptr;
  m_opacity->onTracking = nullptr;
}

ChromeLabel* EditorWatermarkOptionsView::makeLabel(const QString& text, double size,
                                                   bool semibold) {
  auto* label = new ChromeLabel(text);
  label->setWordWrap(true);
  label->setFont(systemFont(size, semibold ? QFont::DemiBold : QFont::Normal));
  label->setTextColor(size <= 10 ? EditorPalette::secondaryText() : EditorPalette::primaryText());
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return label;
}

void EditorWatermarkOptionsView::addSection(QVBoxLayout* stack, const QString& title) {
  stack->addWidget(new InspectorSeparator());
  stack->addWidget(makeLabel(title, 12, true));
}

InspectorSegmentedControl* EditorWatermarkOptionsView::makeSegments(const QStringList& labels,
                                                                    const QStringList& symbols,
                                                                    const QString& name) {
  auto* control = new InspectorSegmentedControl();
  control->setCell(std::make_unique<InspectorChoiceCell>());
  control->setSegmentCount(int(labels.size()));
  for (int i = 0; i < labels.size(); ++i) {
    control->setLabel(i, labels[i]);
    if (i < symbols.size()) control->setImage(i, ControlImage::symbol(symbols[i], 12));
  }
  control->setAccessibleName(name);
  control->setFixedHeight(30);
  m_advanced.push_back(control);
  return control;
}

ToolOptionSlider* EditorWatermarkOptionsView::makeStyleSlider(const QString& name, double value,
                                                              double minimum, double maximum) {
  auto* slider = new ToolOptionSlider();
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setObjectName(name);
  slider->setAccessibleName(QStringLiteral("Watermark ") + name.toLower());
  connect(slider, &MagnitudeSlider::triggered, this, [this, slider] { sliderChanged(*slider); });
  slider->onTracking = [this](bool began) {
    if (onTracking) onTracking(began);
  };
  m_sliders[name] = slider;
  m_advanced.push_back(slider);
  return slider;
}

QWidget* EditorWatermarkOptionsView::makeSliderRow(const QString& name, ToolOptionSlider* slider,
                                                   bool readOut) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  ChromeLabel* title = makeLabel(name, 11);
  title->setWordWrap(false);
  title->setFixedWidth(54);
  layout->addWidget(title, 0, Qt::AlignVCenter);
  slider->setFixedHeight(22);
  layout->addWidget(slider, 1, Qt::AlignVCenter);
  if (readOut) {
    ChromeLabel* value = makeLabel(QString(), 11);
    value->setTextColor(EditorPalette::secondaryText());
    value->setAlignment(Qt::AlignCenter);
    value->setWordWrap(false);
    value->setFixedWidth(54);
    m_values[name] = value;
    layout->addWidget(value, 0, Qt::AlignVCenter);
  }
  return row;
}

ToolOptionSlider* EditorWatermarkOptionsView::slider(const QString& name) const {
  const auto found = m_sliders.find(name);
  return found == m_sliders.end() ? nullptr : found->second;
}

ChromeLabel* EditorWatermarkOptionsView::value(const QString& name) const {
  const auto found = m_values.find(name);
  return found == m_values.end() ? nullptr : found->second;
}

void EditorWatermarkOptionsView::report() {
  if (onChange) onChange(m_style);
}

void EditorWatermarkOptionsView::typeChanged() {
  m_style.type = m_type->selectedSegment() == 0 ? WatermarkType::tiled : WatermarkType::single;
  report();
}

void EditorWatermarkOptionsView::colorChanged() {
  const int segment = m_color->selectedSegment();
  m_style.colorMode = isRawValue<WatermarkColorMode>(segment)
                          ? static_cast<WatermarkColorMode>(segment)
                          : WatermarkColorMode::adaptive;
  report();
}

void EditorWatermarkOptionsView::appearanceChanged() {
  m_style.appearance = m_appearanceSelector->selectedSegment() == 1
                           ? WatermarkAppearance::standard
                           : WatermarkAppearance::subtle;
  report();
}

void EditorWatermarkOptionsView::positionChanged(WatermarkPlacementButton& sender) {
  m_style.placement = sender.placement();
  report();
}

void EditorWatermarkOptionsView::sliderChanged(ToolOptionSlider& sender) {
  const QString name = sender.objectName();
  const double value = sender.value();
  if (name == QStringLiteral("Size")) {
    m_style.size = value;
  } else if (name == QStringLiteral("Weight")) {
    m_style.weight = value;
  } else if (name == QStringLiteral("Insets")) {
    m_style.insets = value;
  } else if (name == QStringLiteral("Scale")) {
    m_style.scale = value;
  } else if (name == QStringLiteral("Spacing")) {
    m_style.spacing = value;
  } else if (name == QStringLiteral("Angle")) {
    m_style.angle = value;
  } else {
    return;
  }
  if (onChange) onChange(m_style.normalized());
}

void EditorWatermarkOptionsView::resetClicked() {
  if (!m_resetButton->isEnabled()) return;
  if (onReset) onReset();
}

void EditorWatermarkOptionsView::update(const Composition& composition, bool exporting) {
  m_style = composition.watermarkStyle.value_or(WatermarkStyle::defaultStyle).normalized();
  const bool isSingle = m_style.type == WatermarkType::single;
  m_type->setSelectedSegment(isSingle ? 1 : 0);
  m_color->setSelectedSegment(rawValue(m_style.colorMode));
  m_appearanceSelector->setSelectedSegment(rawValue(m_style.appearance));
  m_single->setVisible(isSingle);
  m_tiled->setVisible(!isSingle);
  m_typeHelp->setText(isSingle ? QStringLiteral("Places one watermark in a chosen corner or edge.")
                               : QStringLiteral("Repeat the watermark across your image."));
  m_info->setText(isSingle ? QStringLiteral("A single, clean watermark maintains your brand while "
                                            "keeping your screenshot clear and professional.")
                           : QStringLiteral("Tiled watermarks help protect sensitive screenshots "
                                            "while remaining professional and unobtrusive."));
  slider(QStringLiteral("Size"))->setValue(m_style.size);
  slider(QStringLiteral("Weight"))->setValue(m_style.weight);
  slider(QStringLiteral("Insets"))->setValue(m_style.insets);
  slider(QStringLiteral("Scale"))->setValue(m_style.scale);
  slider(QStringLiteral("Spacing"))->setValue(m_style.spacing);
  slider(QStringLiteral("Angle"))->setValue(m_style.angle);
  value(QStringLiteral("Weight"))->setText(qtext(m_style.weightName()));
  value(QStringLiteral("Scale"))->setText(percent(m_style.scale));
  for (WatermarkPlacementButton* cell : m_positions) {
    cell->setChecked(cell->placement() == m_style.placement);
  }
  const bool active = !exporting && !composition.customWatermark.isEmpty();
  for (QWidget* control : m_advanced) control->setEnabled(active);
  m_opacity->setEnabled(active);
  m_enabled->setEnabled(!exporting);
  m_content->setEnabled(!exporting);
  m_resetButton->setEnabled(!exporting);
  m_opacity->setValue(composition.effectiveWatermarkIntensity());
  value(QStringLiteral("Opacity"))->setText(percent(m_opacity->value()));
  m_enabled->setChecked(!composition.customWatermark.isEmpty());
  m_infoCard->setVisible(true);
}

}  // namespace quillmark
