/*
 * Checks the drop overlay in two layers: first the pure geometry functions, which need no widget,
 * then whole overlays built on a host window and inspected through their labels and frames. The
 * numbers proved by the geometry tests come back in the widget test, where an 800 by 600 host must
 * give the same 440 by 310 card. The last two tests force an appearance on the shared
 * AppearanceManager, which outlives them, so both clear the override at the end. The screenshot
 * test asserts nothing and is skipped unless an output folder is set.
 */
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "platform/appearance/AppearanceManager.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(ImageImportDropOverlay, TheCardIsCentredAndBoundedByTheOverlay) {
  struct Case {
    QSizeF overlay;
    QSizeF card;
  };
  // The width is the overlay's less 48, held between 0 and 440. The height is the smallest of the
  // overlay's less 48, 310 and 0.71 of the card's width. For 300 by 200 that gives 252 wide, and
  // 152 wins over 178.92. For 30 by 30 both sides would be −18 and become 0.
  const Case cases[] = {
      {{300, 200}, {252, 152}},   // the height limited by height − 48
      {{1000, 800}, {440, 310}},  // by 310, since 440 × 0.71 = 312.4
      {{600, 900}, {440, 310}},  {{400, 1000}, {352, 352 * 0.71}},
      {{30, 30}, {0, 0}},  // never negative
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.overlay.width());
    const QRectF card = ImageImportDropOverlay::cardFrame(item.overlay);
    EXPECT_NEAR(card.width(), item.card.width(), 1e-9);
    EXPECT_NEAR(card.height(), item.card.height(), 1e-9);
    EXPECT_EQ(card.center(), QPointF(item.overlay.width() / 2, item.overlay.height() / 2));
  }
}

TEST(ImageImportDropOverlay, TheCardScalesItsContentAndKeepsFontFloors) {
  struct Case {
    double width;
    double k;
    double titleSize;
  };
  // The scale k is the width over 440 and stops at 1, so 600 lays out its pictures like 440. At
  // 220 it is 0.5, and the title would shrink to 12.5 but stays at its floor of 17.
  for (const Case& item : {Case{440, 1, 25}, Case{220, 0.5, 17}, Case{600, 1, 25}}) {
    SCOPED_TRACE(item.width);
    const QSizeF size(item.width, item.width * 0.7);
    const auto layout = ImageImportDropCard::layoutFor(size, false);
    const double centre = item.width / 2, k = item.k;
    // Pictures are placed from the card's centre and scale with k: at 220 wide the photo starts at
    // 110 − 49 = 61 and measures 56 by 48.
    EXPECT_EQ(layout.photo, QRectF(centre - 98 * k, 69 * k, 112 * k, 96 * k));
    EXPECT_EQ(layout.pdf, QRectF(centre + 1 * k, 51 * k, 94 * k, 104 * k));
    EXPECT_EQ(layout.titleSize, item.titleSize);
    // The title's side margins of 16 and its height of 34 do not scale; just its top follows the
    // card's height.
    EXPECT_EQ(layout.title, QRectF(16, size.height() * 0.68, item.width - 32, 34));
    EXPECT_EQ(layout.subtitle.top(), layout.title.bottom() + 4);
  }
  const auto small = ImageImportDropCard::layoutFor({220, 150}, true);
  EXPECT_EQ(small.subtitleSize, 12);
  EXPECT_EQ(small.undoHintSize, 11);
  EXPECT_EQ(small.title.top(), 150 * 0.63) << "higher, to leave room for the hint";
  EXPECT_EQ(small.undoHint.top(), small.subtitle.bottom() + 7);
}

TEST(ImageImportDropOverlay, ReplacingDimsKeepsTheCardLightAndMentionsUndo) {
  // The system is set to dark so that a card reporting light can only have got that from the
  // overlay itself.
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::dark);
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "importing");
    QWidget host;
    host.resize(800, 600);
    // The host is the parent and so owns the overlay; both go at the end of each pass.
    auto* overlay = new ImageImportDropOverlay(replacing, &host);
    EXPECT_TRUE(overlay->isHidden()) << "its owner shows it";
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "clicks reach the views beneath";
    overlay->setGeometry(host.rect());
    overlay->show();
    host.show();
    // isVisibleTo asks whether the dimming would show once the overlay does, so the result does
    // not depend on the window really being on screen.
    EXPECT_EQ(overlay->dimming().isVisibleTo(overlay), replacing);
    EXPECT_EQ(AppearanceManager::shared().effectiveAppearance(&overlay->card()),
              replacing ? Appearance::light : Appearance::dark);
    EXPECT_EQ(overlay->card().subtitleLabel().text(), replacing
                                                          ? "Release to replace the current image."
                                                          : "Release to import and annotate.");
    EXPECT_EQ(overlay->card().undoHintLabel().isVisibleTo(overlay), replacing);
    // Centred in 800 by 600: (800 − 440) / 2 = 180 and (600 − 310) / 2 = 145.
    EXPECT_EQ(overlay->card().geometry(), QRect(180, 145, 440, 310));
    EXPECT_EQ(overlay->card().titleLabel().font(), systemFont(25, QFont::Bold));
    EXPECT_EQ(overlay->accessibleName(),
              replacing ? "Drop image or PDF here. Release to replace the current image. You can "
                          "undo this change."
                        : "Drop image or PDF here. Release to import and annotate.");
  }
  // The manager is shared by the whole process, so a leftover override would reach later tests.
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

TEST(ImageImportDropOverlay, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  // Symbols come from the source tree and must be set before the overlays are drawn.
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, {Appearance::dark, "dark"}}) {
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    for (const bool replacing : {false, true}) {
      QWidget host;
      host.resize(720, 480);
      QPalette palette;
      // The plain window colour stands in for an editor behind the overlay, so the dimming of the
      // replacing case can be seen in the picture.
      palette.setColor(QPalette::Window,
                       appearance == Appearance::dark ? QColor(40, 44, 52) : QColor(236, 240, 246));
      host.setPalette(palette);
      host.setAutoFillBackground(true);
      auto* overlay = new ImageImportDropOverlay(replacing, &host);
      overlay->setGeometry(host.rect());
      overlay->show();
      host.show();
      // Two appearances times two modes give four files, such as drop-overlay-importing-dark.png.
      host.grab().save(QString::fromUtf8(folder) +
                       QStringLiteral("/drop-overlay-%1-%2.png")
                           .arg(replacing ? "replacing" : "importing", name));
    }
  }
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

}  // namespace
}  // namespace quillmark
