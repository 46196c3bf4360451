#pragma once

// The inspector's pop-up buttons, drawn in the editor's raised-control look:
// a leading head icon or item image, the title and a chevron. Opening shows
// a QMenu with popup() (never a blocking exec()); its items carry the
// combo box's titles, tags, images (tinted in the text colour) and fonts.
//
// - BannerIconPopup: the selected item's image before its title and an
//   accent ring.
// - TextFontPicker: the fixed font list, each item in its own font, and the
//   current font in the closed control.

#include "app/chrome/ControlImage.h"
#include "app/chrome/HandCursorPopUpButton.h"
#include "platform/text/FontFace.h"

#include <QFont>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>



namespace quillmark {

class ToolOptionPopup : public HandCursorPopUpButton {
  Q_OBJECT

 public:
  explicit ToolOptionPopup(QWidget* parent = nullptr);
  ~ToolOptionPopup() override;

  // An item with its tag (kept as the item's data) and optional image.
  void addOptionItem(const QString& title, int tag, const ControlImage& image = {},
                     const std::optional<QFont>& font = std::nullopt);
  int itemTag(int index) const;
  ControlImage itemImage(int index) const;
  std::optional<QFont> itemFont(int index) const;
  // -1 without a selection.
  int selectedTag() const;
  bool selectItemWithTag(int tag);

  virtual QString displayTitle() const;
  virtual QFont titleFont() const;
  virtual ControlImage leadingImage() const { return {}; }

  // The open menu, while it is open (tests look at its actions).
  QMenu* menu() const { return m_menu; }
  bool isMenuOpen() const;
  void showPopup() override;
  // Cancels the menu's tracking.
  void hidePopup() override;

 protected:
  void drawRect(QPainter& painter) override;
  // The shape, text colour and drawing of the control itself.
  QPainterPath controlShape() const;
  QColor textColor() const;
  virtual void menuWillOpen() {}
  virtual void menuDidClose() {}

 private:
  QPointer<QMenu> m_menu;
  std::vector<ControlImage> m_itemImages;
};

class BannerIconPopup : public ToolOptionPopup {
  Q_OBJECT

 public:
  explicit BannerIconPopup(QWidget* parent = nullptr);
  ControlImage leadingImage() const override;

 protected:
  void drawRect(QPainter& painter) override;
};

// One font of the picker's list. `name` and `postScriptName` are the stored
// names (documents and assistants read them); many name fonts this computer
// lacks, so the menu shows the face each one draws here.
struct TextFontChoice {
  QString name;
  QString postScriptName;

  bool operator==(const TextFontChoice&) const = default;

  // The thirteen fonts, in their fixed order; the bundled fonts are
  // registered first.
  static const std::vector<TextFontChoice>& all();

  // An entry of the menu: the list entry at `index` of all(), the face it
  // draws and that face's name.
  struct Offer {
    int index = 0;
    FontFace face;
    QString title;
  };
  // The entries the menu shows, ordered by title: each entry whose name
  // draws a real face, unless an earlier entry draws the same face. An entry
  // left out still draws (with its stand-in or the fallback) where a
  // document names it.
  static std::vector<Offer> offered();
  // A face's name: its family, followed by its style for any face but the
  // family's regular one ("Nimbus Sans", "Kalam Bold").
  static QString faceTitle(const FontFace& face);

  // The entry a stored font name stands for: the entry of that PostScript
  // name, else of the family the name names, when the menu offers it; else
  // the offered entry that draws the face the name draws, or that face's
  // family; else the named entry the menu leaves out, or none.
  static std::optional<TextFontChoice> matching(const QString& fontName);
};

class TextFontPicker : public ToolOptionPopup {
  Q_OBJECT

 public:
  explicit TextFontPicker(QWidget* parent = nullptr);

  std::function<void()> onOpen;
  const QString& currentFontName() const { return m_currentFontName; }
  bool menuIsOpen() const { return m_menuIsOpen; }
  void selectFont(const QString& name);
  // The checked item (the current font), or -1.
  int checkedIndex() const { return m_checked; }

  QString displayTitle() const override;
  QFont titleFont() const override;

 protected:
  void drawRect(QPainter& painter) override;
  void menuWillOpen() override;
  void menuDidClose() override;

 private:
  QString m_currentFontName;
  bool m_menuIsOpen = false;
  int m_checked = -1;
};

}  // namespace quillmark
