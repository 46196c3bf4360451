#pragma once

// The large chooser of text banner styles: every style of the gallery order
// as a preview card, the displayed style's card on, the most recently used
// gallery style in a "Recent" column. It reports the chosen style; whoever
// shows it closes it.

#include "app/model/TextBannerStyle.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QWidget;

namespace quillmark {

class EditorSurface;
class PopoverHost;
class ToolOptionBannerButton;

class BannerGalleryViewController final {
 public:
  BannerGalleryViewController(TextBannerStyle selected,
                              const std::vector<TextBannerStyle>& recentlyUsed);
  ~BannerGalleryViewController();
  BannerGalleryViewController(const BannerGalleryViewController&) = delete;
  BannerGalleryViewController& operator=(const BannerGalleryViewController&) = delete;

  std::function<void(TextBannerStyle)> onChoose;
  std::function<void()> onClose;

  TextBannerStyle selected() const { return m_selected; }
  // At most one style, always one of the gallery styles.
  const std::vector<TextBannerStyle>& recent() const { return m_recent; }
  // The gallery styles among `recentlyUsed` (most recent first), each by
  // its gallery card, without repeats; only the first is kept.
  static std::vector<TextBannerStyle> recentStyles(const std::vector<TextBannerStyle>& used);

  // Builds the view on first use. The caller owns it once it is shown in a
  // popover (the popover deletes its content).
  QWidget& view();
  QSize preferredContentSize() const { return m_preferredSize; }
  // Puts the content in a scroll view of height `maximum` when it is taller;
  // 0 then, else the current height and nothing changes.
  double limitHeight(double maximum);
  QScrollArea* scrollView() const;
  // Every card, in the order shown (the Recent card last in its row's place).
  std::vector<ToolOptionBannerButton*> cards() const;
  QWidget* closeButton() const;

  void chosen(const ToolOptionBannerButton& card);
  void closeClicked();

 private:
  void loadView();

  TextBannerStyle m_selected;
  std::vector<TextBannerStyle> m_recent;
  QPointer<QWidget> m_view;
  QPointer<EditorSurface> m_content;
  QPointer<QScrollArea> m_scrollView;
  QPointer<QWidget> m_closeButton;
  QSize m_preferredSize{600, 620};
};

// The gallery's maximum height on a screen whose visible height is
// `visibleHeight` (none: no screen at all).
double bannerGalleryMaximumHeight(std::optional<int> visibleHeight);

// Shows a new gallery in `popover` to the left of `anchor`; `onChoose` is
// told the chosen style once, after the popover closed. Returns the gallery
// (it lives as long as the popover shows it).
std::shared_ptr<BannerGalleryViewController> openBannerGallery(
    PopoverHost& popover, QWidget& anchor, TextBannerStyle selected,
    const std::vector<TextBannerStyle>& recentlyUsed,
    std::function<void(TextBannerStyle)> onChoose);

}  // namespace quillmark
