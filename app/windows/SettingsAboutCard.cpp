/*
 * Builds the whole About page once, in the constructor, from a single given width. Small widgets
 * are pinned to fixed sizes first, then nested by makeGrid into containers that take a fixed size
 * in turn, so each outer grid can measure the ones inside it. The hero, feature and link blocks,
 * with two separators between them, end up in one content grid whose height gives the card's
 * preferred height. Nothing reflows afterwards, so another width needs another card. Clicks on the
 * links and the update button go out through guarded pointers to the settings controller and the
 * updates object.
 */
#include "app/windows/SettingsAboutCard.h"

#include "app/chrome/BundleResources.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/SettingsPalette.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "app/updates/AppUpdates.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowColors.h"
#include "platform/appearance/Appearance.h"
#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationBundle.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace P = SettingsPalette;

namespace {

// A picture scaled to fit, centred; not an accessibility element.
class ArtworkView : public QWidget {
 public:
  explicit ArtworkView(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& image = SettingsAboutCard::artwork();
    // The shared picture is null when the resource is missing or can't be read. The view then
    // paints nothing but keeps its pinned space in the hero grid.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // KeepAspectRatio gives the largest size that fits both ways, and the leftover room is split
    // evenly. A 400x200 picture in a 296x280 view becomes 296x148 and starts 66 down.
    QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    painter.drawImage(target, image);
  }
};

// A system symbol in one dynamic colour.
class SymbolView : public SettingsDrawnView {
 public:
  SymbolView(QString symbol, const DynamicColor& color)
      : m_symbol(std::move(symbol)), m_color(color) {}

 protected:
  void draw(QPainter& painter) override {
    SettingsDrawing::drawSymbol(painter, m_symbol, QRectF(rect()), m_color.resolved());
  }

 private:
  QString m_symbol;
  // Kept unresolved and looked up on each draw, so a change of appearance needs a repaint and not
  // a new widget.
  DynamicColor m_color;
};

class SeparatorLine : public SettingsDrawnView {
 protected:
  void draw(QPainter& painter) override { painter.fillRect(rect(), P::separator().resolved()); }
};

// A borderless link: its title in the accent colour, left-aligned.
class LinkButton : public SidebarChoiceButton {
 public:
  explicit LinkButton(const QString& title) {
    setText(title);
    setAccessibleName(title);
    setBordered(false);
  }

 protected:
  // Takes the place of the base class's drawing. The text starts at x 0 to sit flush with its grid
  // column, is centred vertically by its measured height, and drops to 0.7 while the button is
  // down.
  void drawRect(QPainter& painter) override {
    const QFont font = systemFont(12.5);
    const QSizeF size = measureText(text(), font);
    drawText(painter, text(), font, P::accent().resolved(isDown() ? 0.7 : 1.0),
             QPointF(0, (height() - size.height()) / 2));
  }
};

}  // namespace

// The constructor matches these entries to tints by index and lays out exactly three of them, so a
// change in their number or order has to be made there as well.
const std::vector<SettingsAboutCard::Feature>& SettingsAboutCard::features() {
  static const std::vector<Feature> list = {
      {QStringLiteral("Quick & Easy"),
       QStringLiteral("Capture what you need, add a few notes, and get on with your day."),
       QStringLiteral("bolt.fill")},
      {QStringLiteral("Your Privacy"),
       QStringLiteral(
           "Your screenshots and notes stay on your computer. You choose what to share, when "
           "to share it, and who sees it."),
       QStringLiteral("lock")},
      {QStringLiteral("Made for Linux"),
       QStringLiteral("Simple, familiar tools that feel right at home on your desktop."),
       QStringLiteral("heart.fill")},
  };
  return list;
}

// A null dictionary, a missing key and a value that isn't a string all give the dash, so the label
// has text in every case.
QString SettingsAboutCard::versionText(const KeyedValue* infoDictionary) {
  const KeyedValue* value =
      infoDictionary ? infoDictionary->find("CFBundleShortVersionString") : nullptr;
  if (value && value->isString()) {
    return QStringLiteral("Version ") + QString::fromStdString(value->asString());
  }
  return QStringLiteral("Version \u2014");
}

// The pointer handed on points into the local `bundle`, which outlives the call; the returned
// string is built from a copy of the value.
QString SettingsAboutCard::versionText() {
  const std::optional<AutomationBundle> bundle = AutomationBundle::main();
  return versionText(bundle ? &bundle->infoDictionary : nullptr);
}

const QImage& SettingsAboutCard::artwork() {
  // The static runs its initialiser on the first call and keeps the result, including a null
  // image, so a failed load isn't tried again while the process lives.
  static const QImage image = [] {
    const QString path = BundleResources::resourcePath(QStringLiteral("AboutArtwork.png"));
    if (path.isEmpty()) return QImage();
    QImageReader reader(path);
    return reader.read();
  }();
  return image;
}

// The weight also picks the colour: normal text is secondary, anything heavier is primary.
ChromeLabel* SettingsAboutCard::makeLabel(const QString& text, double width, double size,
                                          QFont::Weight weight) {
  auto* label = new ChromeLabel(text);
  const QFont font = systemFont(size, weight);
  label->setFont(font);
  label->setTextColor(weight == QFont::Normal ? P::secondaryText() : P::primaryText());
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text is measured 4 narrower than the label and the height gets 4 extra, which leaves slack
  // if the label wraps a little earlier than the metrics predict. The floor of 1 keeps the
  // measuring width positive for very small columns, and 1e6 stands for unlimited height.
  const QRectF bounds = QFontMetricsF(font).boundingRect(
      QRectF(0, 0, std::max(width - 4, 1.0), 1e6), Qt::TextWordWrap, text);
  pin(label, width, std::ceil(bounds.height()) + 4);
  return label;
}

// Widths round to the nearest pixel, so columns stay close to their computed sum. Heights round
// up, so the last line of text isn't clipped.
void SettingsAboutCard::pin(QWidget* view, double width, double height) {
  view->setFixedSize(static_cast<int>(std::round(width)), static_cast<int>(std::ceil(height)));
}

// Cells must already have their final size, because the container's height is taken from the
// grid's size hint here. Adding a cell to the layout makes it a child of the container, so
// ownership passes up with each nesting.
QWidget* SettingsAboutCard::makeGrid(const std::vector<std::vector<QWidget*>>& rows,
                                     const std::vector<double>& columnWidths, double spacing,
                                     Qt::Alignment cellAlignment) {
  auto* container = new QWidget();
  auto* grid = new QGridLayout(container);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(static_cast<int>(spacing));
  grid->setVerticalSpacing(static_cast<int>(spacing));
  grid->setSizeConstraint(QLayout::SetFixedSize);
  double total = 0;
  for (std::size_t column = 0; column < columnWidths.size(); ++column) {
    grid->setColumnMinimumWidth(static_cast<int>(column),
                                static_cast<int>(std::round(columnWidths[column])));
    total += columnWidths[column];
  }
  // There is one gap fewer than there are columns: widths 22, 122 and 11 with spacing 6 give 155 +
  // 12 = 167. The empty case is split off because an unsigned size of 0 minus 1 would wrap to a
  // huge number.
  total += spacing * static_cast<double>(columnWidths.empty() ? 0 : columnWidths.size() - 1);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      // A null cell is skipped and leaves a gap, since the column keeps its minimum width.
      if (QWidget* cell = rows[row][column]) {
        grid->addWidget(cell, static_cast<int>(row), static_cast<int>(column),
                        Qt::AlignLeft | cellAlignment);
      }
    }
  }
  container->setFixedWidth(static_cast<int>(std::round(total)));
  // Fixing the height resizes the container at once, so callers can read height() before the page
  // is shown or the layout has run.
  container->setFixedHeight(grid->sizeHint().height());
  return container;
}

// The fixed parts take 45 of the width: a 22 icon, an 11 arrow and two gaps of 6. The button gets
// the rest, so the row comes out at exactly `width`.
QWidget* SettingsAboutCard::makeLinkRow(const QString& title, const QString& symbol,
                                        void (SettingsWindowController::*action)(), double width) {
  auto* icon = new SymbolView(symbol, P::primaryText());
  pin(icon, 22, 22);
  auto* button = new LinkButton(title);
  pin(button, width - 45, 22);
  // The guarded pointer turns a click into nothing once the controller is gone. Using the button
  // as the connection's context also ends the connection with the button.
  QPointer<SettingsWindowController> target = m_controller;
  connect(button, &QAbstractButton::clicked, button, [target, action] {
    if (target) (target.data()->*action)();
  });
  // Buttons are stored in the order of the calls, so the constructor has to create the rows in
  // reading order for links() to keep its promise.
  m_links.push_back(button);
  auto* arrow = new SymbolView(QStringLiteral("arrow.up.right.square"), P::accent());
  pin(arrow, 11, 11);
  return makeGrid({{icon, button, arrow}}, {22, width - 45, 11}, 6, Qt::AlignVCenter);
}

SettingsAboutCard::SettingsAboutCard(SettingsWindowController* controller, AppUpdates& updates,
                                     double width, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  // The card keeps a margin of 28 on each side, hence 56. At a width of 760 the content is 704
  // wide, the text column (704 - 16) * 0.57 = 392.16, the icon 104, and 264.16 remains for the
  // name after the gap of 24.
  const double x = width;
  const double l = x - 56;
  const bool wide = x >= 650;
  const double m = wide ? (l - 16) * 0.57 : l;
  const double o = wide ? 104 : 84;
  const double t = m - o - 24;

  ChromeLabel* name = makeLabel(QStringLiteral("Quillmark"), t, wide ? 26 : 23, QFont::Bold);
  ChromeLabel* version = makeLabel(versionText(), t, 14, QFont::Normal);
  QWidget* nameColumn = makeGrid({{name}, {version}}, {t}, 10);
  auto* icon = new SettingsAppIcon();
  pin(icon, o, o);
  QWidget* heading = makeGrid({{icon, nameColumn}}, {o, t}, 24, Qt::AlignVCenter);

  ChromeLabel* tagline = makeLabel(
      QStringLiteral("Capture, explain, and share screenshots \u2014 made to feel at home on your "
                     "desktop."),
      m, 16, QFont::Medium);
  ChromeLabel* story = makeLabel(
      QStringLiteral("Grab what you need, add arrows or a few words, and share it in seconds. "
                     "You\u2019ll find Quillmark in the system tray, ready when you need it. "
                     "Your screenshots stay on your computer unless you choose to share them."),
      m, 13.5, QFont::Normal);

  std::vector<std::vector<QWidget*>> textRows = {{heading}, {tagline}, {story}};
  // Without a website the button isn't created and updateButton() stays null. Its title and
  // enabled state are read once, here.
  if (updates.website()) {
    auto* button = new SidebarChoiceButton();
    button->setText(updates.menuTitle());
    button->setAccessibleName(updates.menuTitle());
    button->setControlFont(systemFont(13, QFont::Medium));
    button->setContentTintColor(P::accent().resolved());
    button->setEnabled(updates.canCheckForUpdates());
    pin(button, 184, 34);
    QPointer<AppUpdates> target(&updates);
    connect(button, &QAbstractButton::clicked, button, [target] {
      if (target) target->checkForUpdates();
    });
    m_updateButton = button;
    textRows.push_back({makeGrid({{button}}, {m}, 0)});
  }
  QWidget* textColumn = makeGrid(textRows, {m}, 18);

  m_illustration = new ArtworkView();
  if (wide) {
    const double first = (l - 16) * 0.57;
    const double second = l - first - 16;
    // The text column has its final height by now, so the picture can match it, with 280 as the
    // least.
    pin(m_illustration, second, std::max<double>(textColumn->height(), 280));
    m_heroGrid = makeGrid({{textColumn, m_illustration}}, {first, second}, 16, Qt::AlignVCenter);
  } else {
    pin(m_illustration, l, 220);
    m_heroGrid = makeGrid({{textColumn}, {m_illustration}}, {l}, 12);
  }

  // Three columns share the width less two gaps of 18. Each then gives 60 to its 46 tile and the
  // gap of 14: content 704 makes columns of 222.67 and text of 162.67.
  const double e = wide ? (l - 36) / 3 : l;
  const double p = e - 60;
  std::vector<QWidget*> featureViews;
  // Needs one tint for each feature, as the loop below indexes both with the same number. The
  // tints are resolved for the light appearance and stay the same in the dark one.
  const QColor tints[] = {WindowColors::systemPurple().resolve(Appearance::light),
                          WindowColors::systemGreen().resolve(Appearance::light),
                          WindowColors::systemBlue().resolve(Appearance::light)};
  for (std::size_t index = 0; index < features().size(); ++index) {
    const Feature& feature = features()[index];
    auto* tile = new SettingsAccentTile(feature.symbol, tints[index]);
    pin(tile, 46, 46);
    QWidget* words = makeGrid({{makeLabel(feature.title, p, 14, QFont::DemiBold)},
                               {makeLabel(feature.text, p, 12.5, QFont::Normal)}},
                              {p}, 5);
    featureViews.push_back(makeGrid({{tile, words}}, {46, p}, 14));
  }
  if (wide) {
    m_featureGrid = makeGrid({featureViews}, {e, e, e}, 18);
  } else {
    m_featureGrid = makeGrid({{featureViews[0]}, {featureViews[1]}, {featureViews[2]}}, {l}, 22);
  }

  // Four links fit in a row from a content width of 680, which is a card width of 736, so cards
  // from 650 up to there have the wide hero but links two by two. Content 704 gives four columns
  // of (704 - 36) / 4 = 167.
  const int n = l >= 680 ? 4 : 2;
  const double c = (l - (n - 1) * 12) / n;
  QWidget* website = makeLinkRow(QStringLiteral("Website"), QStringLiteral("safari"),
                                 &SettingsWindowController::website, c);
  QWidget* privacy = makeLinkRow(QStringLiteral("Privacy Policy"), QStringLiteral("doc.text"),
                                 &SettingsWindowController::privacy, c);
  QWidget* terms =
      makeLinkRow(QStringLiteral("Terms of Service"), QStringLiteral("list.bullet.rectangle"),
                  &SettingsWindowController::terms, c);
  QWidget* support =
      makeLinkRow(QStringLiteral("Get Support"), QStringLiteral("questionmark.circle"),
                  &SettingsWindowController::support, c);
  if (n == 4) {
    m_linkGrid = makeGrid({{website, privacy, terms, support}}, {c, c, c, c}, 12);
  } else {
    m_linkGrid = makeGrid({{website, privacy}, {terms, support}}, {c, c}, 12);
  }

  auto* firstLine = new SeparatorLine();
  pin(firstLine, l, 1);
  auto* secondLine = new SeparatorLine();
  pin(secondLine, l, 1);
  m_contentGrid =
      makeGrid({{m_heroGrid}, {firstLine}, {m_featureGrid}, {secondLine}, {m_linkGrid}}, {l}, 24);
  // The 56 is the margin of 28 above and below, matching the move to (28, 28).
  m_preferredHeight = std::ceil(m_contentGrid->height()) + 56;
  // Hands the finished tree to the card, which from then on owns every widget placed in the grids.
  m_contentGrid->setParent(this);
  m_contentGrid->move(28, 28);
  setGeometry(0, 0, static_cast<int>(std::round(x)), static_cast<int>(m_preferredHeight));
}

}  // namespace quillmark
