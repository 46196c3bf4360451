/*
 * Builds pop-up controls on a combo box whose items carry a tag, an image slot and a font in their
 * own data roles. showPopup() turns the items into a fresh QMenu, and a chosen action goes back
 * through setCurrentIndex() and activated(). drawRect() paints the closed control from virtual
 * hooks for title, title font and leading image, and the subclasses add accent outlines on top.
 * The font part narrows a fixed list to entries that draw distinct faces and matches stored names
 * to them. A position in that fixed list is the menu item's tag, which ties the two halves
 * together.
 */
#include "app/editor/options/ToolOptionPopup.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/options/ArrowOptionIcons.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/DefaultTextFont.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"
#include "platform/text/FontFace.h"
#include "platform/text/FontRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace quillmark {

namespace {

// Counting starts at UserRole + 1 because addItem() keeps its own user data under Qt::UserRole.
constexpr int tagRole = Qt::UserRole + 1;
constexpr int imageRole = Qt::UserRole + 2;
constexpr int fontRole = Qt::UserRole + 3;
// The arrow head style pop-up draws the head icon before its title.
constexpr int headPopupTag = 20;

// An image without a size is drawn at 16 x 16. At a ratio of 2 that gives 32 x 32 pixels, and
// since the ratio is set before the painter opens, the drawing still uses 16 x 16 coordinates.
QImage tintedMask(const ControlImage& image, const QColor& tint, double ratio) {
  const QSizeF size = image.size().isEmpty() ? QSizeF(16, 16) : image.size();
  QImage pixels((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  pixels.setDevicePixelRatio(ratio);
  // A new QImage holds uninitialised memory, so it must be cleared before the mask is drawn over
  // it.
  pixels.fill(Qt::transparent);
  QPainter painter(&pixels);
  image.drawTinted(painter, QRectF(QPointF(), size), tint);
  return pixels;
}

}  // namespace

ToolOptionPopup::ToolOptionPopup(QWidget* parent) : HandCursorPopUpButton(parent) {
  setContentsMargins(0, 0, 0, 0);
}

// The menu is a child: it goes with the pop-up.
ToolOptionPopup::~ToolOptionPopup() = default;

void ToolOptionPopup::addOptionItem(const QString& title, int tag, const ControlImage& image,
                                    const std::optional<QFont>& font) {
  addItem(title);
  const int index = count() - 1;
  setItemData(index, tag, tagRole);
  if (!image.isNull()) {
    // Item images live beside the combo box's items.
    m_itemImages.push_back(image);
    // The item stores its slot in m_itemImages, not the image, so slots must keep their positions
    // for as long as items refer to them.
    setItemData(index, int(m_itemImages.size()) - 1, imageRole);
  }
  if (font) setItemData(index, *font, fontRole);
}

// An item without a tag and an index out of range both give 0, which cannot be told from a real
// tag of 0.
int ToolOptionPopup::itemTag(int index) const {
  const QVariant tag = itemData(index, tagRole);
  return tag.isValid() ? tag.toInt() : 0;
}

ControlImage ToolOptionPopup::itemImage(int index) const {
  const QVariant box = itemData(index, imageRole);
  if (!box.isValid()) return {};
  const int slot = box.toInt();
  return slot >= 0 && slot < int(m_itemImages.size()) ? m_itemImages[std::size_t(slot)]
                                                      : ControlImage();
}

std::optional<QFont> ToolOptionPopup::itemFont(int index) const {
  const QVariant font = itemData(index, fontRole);
  if (!font.isValid()) return std::nullopt;
  return font.value<QFont>();
}

int ToolOptionPopup::selectedTag() const {
  return currentIndex() < 0 ? -1 : itemTag(currentIndex());
}

// The first item with the tag wins, and without a match the selection stays as it was. Unlike a
// choice from the menu, this does not emit activated().
bool ToolOptionPopup::selectItemWithTag(int tag) {
  for (int i = 0; i < count(); ++i) {
    if (itemTag(i) == tag) {
      setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

QString ToolOptionPopup::displayTitle() const {
  return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

QFont ToolOptionPopup::titleFont() const {
  return systemFont(13, QFont::Medium);
}

bool ToolOptionPopup::isMenuOpen() const {
  return m_menu && m_menu->isVisible();
}

void ToolOptionPopup::showPopup() {
  if (!isEnabled() || count() == 0) return;
  // The menu outlives its closing and is replaced at the next opening, so a non-null m_menu does
  // not mean an open one; isMenuOpen() checks visibility too. Hiding a menu that is still up runs
  // menuDidClose() before the new one opens, and deleteLater() keeps the old object valid until
  // control returns to the event loop.
  if (m_menu) {
    m_menu->hide();
    m_menu->deleteLater();
  }
  auto* menu = new QMenu(this);
  m_menu = menu;
  menu->setAttribute(Qt::WA_DeleteOnClose, false);
  const QColor tint = SystemColors::label().resolved();
  const double ratio = devicePixelRatioF();
  for (int i = 0; i < count(); ++i) {
    QAction* action = menu->addAction(itemText(i));
    action->setData(itemTag(i));
    // Only the current item carries a check mark.
    action->setCheckable(i == currentIndex());
    action->setChecked(i == currentIndex());
    if (const std::optional<QFont> font = itemFont(i)) action->setFont(*font);
    // Template images: the mask in the menu's text colour.
    const ControlImage picture = itemImage(i);
    if (!picture.isNull()) {
      action->setIcon(QIcon(QPixmap::fromImage(tintedMask(picture, tint, ratio))));
    }
    // The index is set before activated() goes out, so handlers already read the new selection.
    // Choosing the current item again still emits activated().
    QObject::connect(action, &QAction::triggered, this, [this, i] {
      setCurrentIndex(i);
      emit activated(i);
      update();
    });
  }
  // Both connections must be made before popup(), which emits aboutToShow on its way.
  QObject::connect(menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
  QObject::connect(menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
  menu->setMinimumWidth(width());
  menu->popup(mapToGlobal(QPoint(0, height())));
}

void ToolOptionPopup::hidePopup() {
  if (m_menu) m_menu->hide();
}

QPainterPath ToolOptionPopup::controlShape() const {
  // The half-unit inset keeps a 1 wide outline wholly inside the widget. Fill, focus ring and the
  // subclasses' accent outlines share this shape, so they line up.
  return chrome::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
}

QColor ToolOptionPopup::textColor() const {
  return isEnabled() ? SystemColors::label().resolved() : EditorPalette::disabledText().resolved();
}

void ToolOptionPopup::drawRect(QPainter& painter) {
  const QPainterPath shape = controlShape();
  drawRaisedControl(painter, shape);
  const QRectF bounds(rect());
  const double midY = bounds.center().y();
  const QColor color = textColor();
  const bool headPopup = viewTag(*this) == headPopupTag;
  double x = 12;
  const int selected = selectedTag();
  // The tag is cast straight to ArrowHeadStyle, so the head pop-up's items must be tagged with the
  // enum's values. A tag outside the range falls through to the leading image.
  if (headPopup && currentIndex() >= 0 && selected >= 0 &&
      selected < EnumerationRange<ArrowHeadStyle>::count) {
    ArrowOptionIcons::drawHeadIcon(painter, ArrowHeadStyle(selected), color,
                                   QRectF(6, midY - 8, 24, 16));
    x = 34;
  } else if (const ControlImage leading = leadingImage(); !leading.isNull()) {
    leading.drawTinted(painter, QRectF(12, midY - 8, 16, 16), color);
    x = 36;
  }
  const double rightMargin = headPopup ? 16 : 25;
  // In a control 200 wide without an image, the title starts at 12 and gets 200 - 12 - 25 = 163,
  // ending at 175, ahead of the chevron at 181. The lower bound of 1 keeps the width positive in a
  // very narrow control.
  const QRectF titleRect(x, midY - 8, std::max(bounds.width() - x - rightMargin, 1.0), 18);
  const QFont font = titleFont();
  const QString shown =
      QFontMetricsF(font).elidedText(displayTitle(), Qt::ElideRight, titleRect.width());
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter.restore();
  const QRectF chevron = headPopup ? QRectF(bounds.right() - 12, midY - 4, 8, 8)
                                   : QRectF(bounds.right() - 19, midY - 4, 10, 8);
  ControlImage::symbol(QStringLiteral("chevron.down"), 10).drawTinted(painter, chevron, color);
  if (hasFocus()) {
    painter.save();
    painter.setPen(QPen(EditorPalette::accent().resolved(0.5), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
  }
}

BannerIconPopup::BannerIconPopup(QWidget* parent) : ToolOptionPopup(parent) {}

// The base drawRect() asks for this through the virtual call, and a non-null image moves the
// title's start from 12 to 36.
ControlImage BannerIconPopup::leadingImage() const {
  return currentIndex() < 0 ? ControlImage() : itemImage(currentIndex());
}

void BannerIconPopup::drawRect(QPainter& painter) {
  // The base paints first, as its raised surface would otherwise cover the accent outline.
  ToolOptionPopup::drawRect(painter);
  if (!isEnabled()) return;
  painter.save();
  painter.setPen(QPen(EditorPalette::accent().resolved(0.65), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(controlShape());
  painter.restore();
}

// --- Fonts -----------------------------------------------------------------

const std::vector<TextFontChoice>& TextFontChoice::all() {
  // Built once, on first use. Offer::index and the picker's item tags are positions in this list,
  // so it must not change while the program runs.
  static const std::vector<TextFontChoice> choices = [] {
    FontRegistry::registerOnce();
    return std::vector<TextFontChoice>{
        {QStringLiteral("American Typewriter"), QStringLiteral("AmericanTypewriter")},
        {QStringLiteral("Arial Rounded MT Bold"), QStringLiteral("ArialRoundedMTBold")},
        {QStringLiteral("Bradley Hand"), QStringLiteral("BradleyHandITCTT-Bold")},
        {QStringLiteral("Didot"), QStringLiteral("Didot")},
        {QStringLiteral("Futura"), QStringLiteral("Futura-Medium")},
        {QStringLiteral("Georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("Gill Sans"), QStringLiteral("GillSans")},
        {QStringLiteral("Helvetica Neue"), QStringLiteral("HelveticaNeue")},
        {QStringLiteral("Impact"), QStringLiteral("Impact")},
        {QStringLiteral("Kalam"), QStringLiteral("Kalam-Regular")},
        {QStringLiteral("Marker Felt"), QStringLiteral("MarkerFelt-Thin")},
        {QStringLiteral("Menlo"), QStringLiteral("Menlo-Regular")},
        {QStringLiteral("Rockwell"), QStringLiteral("Rockwell-Regular")},
    };
  }();
  return choices;
}

namespace {

// The family a font name names, compared without spaces or case: the part
// of a PostScript name before its style suffix, or a family name itself.
QString familyKey(const QString& name) {
  // "GillSans-Bold" and "Gill Sans" both become "gillsans". An empty name, or one that starts with
  // a hyphen, gives an empty key.
  QString family = name.section(QLatin1Char('-'), 0, 0);
  family.remove(QLatin1Char(' '));
  return family.toLower();
}

bool sameFace(const FontFace& a, const FontFace& b) {
  // One font file can be a collection of several faces, so the path alone does not identify a
  // face.
  return a.file == b.file && a.index == b.index;
}

}  // namespace

QString TextFontChoice::faceTitle(const FontFace& face) {
  // The face the registry returns for the bare family name counts as the regular one.
  const std::optional<FontFace> regular = FontRegistry::face(face.family);
  if ((regular && sameFace(*regular, face)) || face.styleName.isEmpty()) return face.family;
  return face.family + QLatin1Char(' ') + face.styleName;
}

std::vector<TextFontChoice::Offer> TextFontChoice::offered() {
  const std::vector<TextFontChoice>& choices = all();
  std::vector<Offer> candidates;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (const std::optional<FontFace> face = FontRegistry::face(choices[i].postScriptName)) {
      candidates.push_back({int(i), *face, faceTitle(*face)});
    }
  }
  // A face two entries draw goes to the one it really is (Kalam to "Kalam",
  // not to the hand that borrows it), else to the first.
  const auto ownFace = [&](const Offer& offer) {
    return familyKey(offer.face.family) == familyKey(choices[std::size_t(offer.index)].name);
  };
  // If entries 2 (Bradley Hand) and 9 (Kalam) both draw Kalam's face, 9 moves ahead of 2 here, and
  // the loop below then drops 2. The partition is stable, so list order still decides between
  // equals.
  std::stable_partition(candidates.begin(), candidates.end(), ownFace);
  std::vector<Offer> offers;
  for (const Offer& candidate : candidates) {
    // Equal titles are dropped as well as equal faces, so no two menu rows read alike.
    const bool taken = std::any_of(offers.begin(), offers.end(), [&](const Offer& offer) {
      return sameFace(offer.face, candidate.face) || offer.title == candidate.title;
    });
    if (!taken) offers.push_back(candidate);
  }
  // Sorting by title separates row numbers from list positions, which is why callers go by
  // Offer::index.
  std::stable_sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
    return QString::localeAwareCompare(a.title, b.title) < 0;
  });
  return offers;
}

// Tries the exact PostScript name, then the family key, then the face the registry finds. Each
// call rebuilds the offers, with a registry look-up per list entry.
std::optional<TextFontChoice> TextFontChoice::matching(const QString& fontName) {
  const std::vector<TextFontChoice>& choices = all();
  std::optional<TextFontChoice> named;
  for (const TextFontChoice& choice : choices) {
    if (choice.postScriptName == fontName) {
      named = choice;
      break;
    }
  }
  const QString key = familyKey(fontName);
  // "Menlo-Bold" has no exact entry but reaches Menlo through the key "menlo". The empty-key test
  // stops a blank name from being compared at all.
  for (std::size_t i = 0; !named && !key.isEmpty() && i < choices.size(); ++i) {
    if (familyKey(choices[i].name) == key || familyKey(choices[i].postScriptName) == key) {
      named = choices[i];
    }
  }
  const std::vector<Offer> offers = offered();
  const auto isOffered = [&](const TextFontChoice& choice) {
    return std::any_of(offers.begin(), offers.end(), [&](const Offer& offer) {
      return choices[std::size_t(offer.index)] == choice;
    });
  };
  if (named && isOffered(*named)) return named;
  // The name of an installed face ("Anton", "NimbusSans-Italic"), or of an
  // entry left out for drawing another's face, is the entry that draws that
  // face, else the one that draws its family.
  if (const std::optional<FontFace> face = FontRegistry::face(fontName)) {
    const Offer* sameFamily = nullptr;
    for (const Offer& offer : offers) {
      // An exact face returns at once, while a family match is only remembered, so a later exact
      // match still wins.
      if (sameFace(offer.face, *face)) return choices[std::size_t(offer.index)];
      if (offer.face.family.compare(face->family, Qt::CaseInsensitive) != 0) continue;
      // The entry of the family's regular face before one of its other faces.
      if (!sameFamily || offer.title == offer.face.family) sameFamily = &offer;
    }
    if (sameFamily) return choices[std::size_t(sameFamily->index)];
  }
  // The result may be an entry the menu does not offer, so callers must cope with finding no item
  // for it.
  return named;
}

TextFontPicker::TextFontPicker(QWidget* parent)
    : ToolOptionPopup(parent), m_currentFontName(defaultTextFontName()) {
  // pointSizeF() is -1 for a font sized in pixels, hence the fallback.
  const double size = QApplication::font("QMenu").pointSizeF() > 0
                          ? QApplication::font("QMenu").pointSizeF()
                          : 13;
  // Each item names the face it draws and draws in it.
  for (const TextFontChoice::Offer& offer : TextFontChoice::offered()) {
    addOptionItem(offer.title, offer.index, {}, FontRegistry::font(offer.face, size));
  }
  setCurrentIndex(-1);
  selectFont(m_currentFontName);
}

// Only this method moves m_checked, which displayTitle() reads instead of the combo box's index. A
// choice in the menu therefore changes the title only once this is called with the new name.
// Without a matching item both become -1, and the title comes from the name itself.
void TextFontPicker::selectFont(const QString& name) {
  m_currentFontName = name;
  const std::optional<TextFontChoice> match = TextFontChoice::matching(name);
  int index = -1;
  if (match) {
    const auto& choices = TextFontChoice::all();
    const int tag = int(std::find(choices.begin(), choices.end(), *match) - choices.begin());
    for (int item = 0; item < count() && index < 0; ++item) {
      if (itemTag(item) == tag) index = item;
    }
  }
  setCurrentIndex(index);
  m_checked = index;
  // Action i belongs to item i, because showPopup() adds them in item order.
  if (QMenu* open = menu()) {
    const QList<QAction*> actions = open->actions();
    for (int i = 0; i < actions.size(); ++i) {
      actions[i]->setCheckable(i == index);
      actions[i]->setChecked(i == index);
    }
  }
  // This has to follow the update of m_checked, or it would publish the previous font's title.
  setProperty("quillmarkAccessibilityValue", displayTitle());
  update();
}

QString TextFontPicker::displayTitle() const {
  // The title of the checked item: the face the entry draws.
  if (m_checked >= 0) return itemText(m_checked);
  // A name from a document is only ever a look-up key.
  if (const std::optional<FontFace> face = FontRegistry::face(m_currentFontName)) {
    return face->family;
  }
  return m_currentFontName;
}

QFont TextFontPicker::titleFont() const {
  // The face comes from the stored name, not from the checked entry, so a bold name matched to its
  // family's entry can still show in bold.
  if (const std::optional<FontFace> face = FontRegistry::face(m_currentFontName)) {
    return FontRegistry::font(*face, 13);
  }
  return systemFont(13, QFont::Medium);
}

void TextFontPicker::menuWillOpen() {
  m_menuIsOpen = true;
  update();
  // The menu is already filled when this runs, so a callback that calls selectFont() updates its
  // check marks too.
  if (onOpen) onOpen();
}

void TextFontPicker::menuDidClose() {
  m_menuIsOpen = false;
  update();
}

void TextFontPicker::drawRect(QPainter& painter) {
  ToolOptionPopup::drawRect(painter);
  // The outline stays while the menu is open, even if the control has no focus then.
  if (!isEnabled() || !(m_menuIsOpen || hasFocus())) return;
  painter.save();
  painter.setPen(QPen(EditorPalette::accent().resolved(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(controlShape());
  painter.restore();
}

}  // namespace quillmark
