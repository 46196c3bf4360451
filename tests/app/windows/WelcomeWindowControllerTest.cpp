/*
 * Tests the welcome window from the outside: clipboard polling, paste keys, drops, key caps,
 * button actions and the geometry of its texts at several widths. A WelcomeFixture feeds the
 * controller an in-memory pasteboard, a stub update driver and the test loop's clock, so polling
 * moves when a test advances the loop. What the window asks for comes back as names in `performed`
 * and as the `imports` count. The layout tests size the window through place() and then read label
 * frames and button metrics, and rebuild a label's text layout where they need its lines or its
 * text box. Application hiding is shared by the whole process, so the fixture resets it when it
 * ends.
 */
#include "app/chrome/ApplicationHiding.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/updates/AppUpdates.h"
#include "app/updates/UpdateReminderView.h"
#include "app/windows/WelcomeActionButton.h"
#include "app/windows/WelcomeView.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

// Counts the fixtures made in this process. Together with the process id it gives each one a
// defaults suite of its own.
int suiteCount = 0;

// Encodes a real image, so the data holds bytes that decode as PNG and not just the type name.
std::unique_ptr<QMimeData> pngData(QSize size = {24, 16}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/png"), bytes);
  return data;
}

// Holds a header and an end marker but no pages. That is enough here, because the tests using it
// look only at the clipboard button's state and subtitle.
std::unique_ptr<QMimeData> pdfData() {
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("application/pdf"), QByteArray("%PDF-1.4\n%%EOF\n"));
  return data;
}

// Counts how often the content is read, over the in-memory pasteboard.
class CountingPasteboard : public ImportPasteboard {
 public:
  // Not counted as a read: the poll may ask for the count on each tick, while looking at types or
  // contents is what the tests limit.
  std::int64_t changeCount() const override { return memory.changeCount(); }
  QStringList types() const override {
    ++reads;
    return memory.types();
  }
  const QMimeData* contents() const override {
    ++reads;
    return memory.contents();
  }
  MemoryImportPasteboard memory;
  // Mutable because the overrides that raise it are const.
  mutable int reads = 0;
};

// Starts successfully and does nothing on a check. The setters drop their value, so the getters
// keep answering false. Tests that need an available update announce it through
// AppUpdates::noteAvailableUpdate() instead.
class UpdateDriverStub : public UpdateDriving {
 public:
  bool canCheckForUpdates() const override { return true; }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  bool automaticallyDownloadsUpdates() const override { return false; }
  void setAutomaticallyDownloadsUpdates(bool) override {}
  bool allowsAutomaticUpdates() const override { return true; }
  Expected<void, QString> start() override { return {}; }
  void checkForUpdates() override {}
  void checkForUpdatesInBackground() override {}
};

// Member order matters. The settings and updates are built from `defaults`, so it comes before
// them. The controller is declared last and so destroyed first, while the loop, settings,
// pasteboard and updates it was given still exist.
struct WelcomeFixture {
  TestLoop loop;
  // The third fixture in process 4711 gets "welcome-test-4711-3". A setting stored by one test,
  // such as a shortcut or an appearance, therefore can't show up in another test, even when
  // several test processes run at once.
  UserDefaults defaults{"welcome-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  AppUpdates updates{true, defaults, std::make_unique<UpdateDriverStub>()};
  CountingPasteboard pasteboard;
  // The action names in the order the window asked for them.
  std::vector<std::string> performed;
  // Read by the hook at the time of each call, so a test can change it after the controller has
  // been built.
  bool canImport = true;
  int imports = 0;
  std::unique_ptr<WelcomeWindowController> controller;

  // Without `withImportHooks` both hooks stay empty functions, which is how a window with no
  // import support is set up. The hooks and the action callback capture `this`, so a fixture must
  // stay where it was built; helpers take it by reference.
  explicit WelcomeFixture(WelcomeLayout::Buttons buttons = {}, bool withImportHooks = true,
                          const QString& artwork = {}) {
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    updates.start();
    WelcomeWindowController::Hooks hooks;
    if (withImportHooks) {
      hooks.canImportFile = [this] { return canImport; };
      hooks.importFile = [this](const QMimeData&) {
        ++imports;
        return true;
      };
    }
    // Handing over the loop's clock ties the poll to loop.advance(), so no test waits for real
    // time.
    controller = std::make_unique<WelcomeWindowController>(
        settings, [this](const std::string& action) { performed.push_back(action); }, buttons,
        pasteboard, std::move(hooks), updates, artwork, &loop.clock());
  }
  // A test may end with the application still hidden, as the drop hint's "application hidden" case
  // does. Without this reset the next fixture's window would start out hidden and its clipboard
  // watch would not run.
  ~WelcomeFixture() { ApplicationHiding::setHidden(false); }

  WelcomeView& view() { return controller->welcomeView(); }
  // Only for fixtures whose buttons include the clipboard one: the view returns null for a button
  // that was left out, and this dereferences it.
  WelcomeActionButton& clipboard() { return *view().clipboardButton(); }
  // Runs the pending events as well, so that the effects of showing are in place before a test
  // checks them.
  void show() {
    controller->show();
    loop.runUntilIdle();
  }
};

TEST(WelcomeWindowController, TheClipboardButtonFollowsThePasteboardWithinOneTick) {
  struct Case {
    const char* name;
    // A maker rather than the data itself: the cases are const, and a unique_ptr can't be moved
    // out of a const object into setContents().
    std::unique_ptr<QMimeData> (*make)();
    bool enabled;
    const char* subtitle;
  };
  const Case cases[] = {
      {"a PDF", &pdfData, true, "Import PDF from clipboard"},
      {"a PNG", [] { return pngData(); }, true, "Import image from clipboard"},
      {"nothing importable",
       [] {
         auto data = std::make_unique<QMimeData>();
         data->setText(QStringLiteral("words"));
         return data;
       },
       false, "Copy an image or PDF to import"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WelcomeFixture fixture;
    // The window first sees a PNG, so the button starts enabled. The text case then has to switch
    // it off, and the PDF case has to change its subtitle, both through the poll alone.
    fixture.pasteboard.memory.setContents(pngData());
    fixture.show();
    ASSERT_TRUE(fixture.controller->isWatchingClipboard());
    fixture.pasteboard.memory.setContents(item.make());
    // One interval and no more: a change must be noticed on the very next tick.
    fixture.loop.advance(WelcomeWindowController::pollInterval);
    EXPECT_EQ(fixture.clipboard().isEnabled(), item.enabled);
    EXPECT_EQ(fixture.clipboard().subtitle, QString::fromUtf8(item.subtitle));
    EXPECT_EQ(fixture.clipboard().accessibleDescription(), QString::fromUtf8(item.subtitle));
  }
}

TEST(WelcomeWindowController, AnUnchangedCountNeverReadsThePasteboard) {
  WelcomeFixture fixture;
  fixture.pasteboard.memory.setContents(pngData());
  fixture.show();
  // The baseline is taken after the first look, so any later difference comes from a read that the
  // unchanged count should have prevented.
  const int reads = fixture.pasteboard.reads;
  EXPECT_GT(reads, 0) << "the first look reads it";
  for (int tick = 0; tick < 6; ++tick) fixture.loop.advance(WelcomeWindowController::pollInterval);
  // The types change in place, without the count: still not read.
  fixture.pasteboard.memory.editInPlace().setText(QStringLiteral("other"));
  fixture.loop.advance(WelcomeWindowController::pollInterval * 3);
  // Refreshing the looks must reuse what the last look found. A read here would raise the count
  // and also pick up the text edited in above.
  fixture.controller->appearanceChanged();
  EXPECT_EQ(fixture.pasteboard.reads, reads);
  EXPECT_EQ(fixture.clipboard().subtitle, QStringLiteral("Import image from clipboard"));
}

// Takes one window through each way of going out of sight and back, and checks the watch after
// each step.
TEST(WelcomeWindowController, TheWatchRunsOnlyWhileTheWindowCanBeSeen) {
  WelcomeFixture fixture;
  EXPECT_FALSE(fixture.controller->isWatchingClipboard()) << "not shown yet";
  fixture.show();
  EXPECT_TRUE(fixture.controller->isWatchingClipboard());

  fixture.controller->showMinimized();
  fixture.loop.runUntilIdle();
  EXPECT_FALSE(fixture.controller->isWatchingClipboard()) << "minimised";
  fixture.controller->showNormal();
  fixture.loop.runUntilIdle();
  EXPECT_TRUE(fixture.controller->isWatchingClipboard()) << "back from the taskbar";

  // No events are run between this call and the check, so the watch has to stop at once and not on
  // a later pass of the loop. The same holds for close() below.
  ApplicationHiding::setHidden(true);
  EXPECT_FALSE(fixture.controller->isWatchingClipboard()) << "application hidden";
  ApplicationHiding::setHidden(false);
  EXPECT_TRUE(fixture.controller->isWatchingClipboard());

  fixture.controller->close();
  EXPECT_FALSE(fixture.controller->isWatchingClipboard()) << "closed";
  fixture.show();
  EXPECT_TRUE(fixture.controller->isWatchingClipboard()) << "shown again";

  // A clipboard change while hidden shows on the first tick after.
  fixture.controller->hide();
  fixture.pasteboard.memory.setContents(pdfData());
  fixture.show();
  fixture.loop.advance(WelcomeWindowController::pollInterval);
  EXPECT_EQ(fixture.clipboard().subtitle, QStringLiteral("Import PDF from clipboard"));

  // The second flag is the clipboard button. Without it no subtitle depends on the pasteboard, so
  // the watch stays off even in a visible window.
  WelcomeFixture noClipboard({true, false, true});
  noClipboard.show();
  EXPECT_FALSE(noClipboard.controller->isWatchingClipboard()) << "nothing to watch for";
}

// The loop is not advanced between the pasteboard change and the key press, so the key handler has
// to look at the pasteboard itself. Text is looked at but not taken. An added Shift or Alt makes
// it a different shortcut, which must leave even an importable image unread and the view's count
// where it was.
TEST(WelcomeWindowController, PasteKeysTakeWhatThePollHasNotSeenYet) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool withImage;
    bool taken;
    bool refreshed;
  };
  const Case cases[] = {
      {"Meta+V with a new PNG", Qt::MetaModifier, true, true, true},
      {"Ctrl+V with a new PNG", Qt::ControlModifier, true, true, true},
      {"Meta+V with nothing importable", Qt::MetaModifier, false, false, true},
      {"Ctrl+Shift+V goes on unrefreshed", Qt::ShiftModifier | Qt::ControlModifier, true, false,
       false},
      {"Ctrl+Alt+V neither", Qt::AltModifier | Qt::ControlModifier, true, false, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WelcomeFixture fixture;
    fixture.show();
    // The count as of showing the window, when the pasteboard was still empty. The last check
    // compares against it to tell whether the key press made the view look again.
    const std::int64_t seen = fixture.view().clipboardChangeCount();
    if (item.withImage) {
      fixture.pasteboard.memory.setContents(pngData());
    } else {
      auto text = std::make_unique<QMimeData>();
      text->setText(QStringLiteral("words"));
      fixture.pasteboard.memory.setContents(std::move(text));
    }
    EXPECT_EQ(fixture.view().performKeyEquivalent(Qt::Key_V, item.modifiers), item.taken);
    EXPECT_EQ(fixture.performed, item.taken ? std::vector<std::string>{"captureFromClipboard"}
                                            : std::vector<std::string>{});
    EXPECT_EQ(fixture.view().clipboardChangeCount() != seen, item.refreshed);
  }
}

// A drop needs all of this at once: a source outside the window, an offered copy, hooks, and an
// import that is possible now. Each refused case takes away just one of them.
TEST(WelcomeWindowController, DropsAreRefusedFromThisWindowWithoutCopyOrWhileBusy) {
  struct Case {
    const char* name;
    bool sourceInWindow;
    bool offersCopy;
    bool canImport;
    bool hooks;
    bool accepted;
  };
  const Case cases[] = {
      {"a file from another program", false, true, true, true, true},
      {"a drag from this window", true, true, true, true, false},
      {"a drag that offers no copy", false, false, true, true, false},
      {"an import not possible now", false, true, false, true, false},
      {"no import hooks at all", false, true, true, false, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WelcomeFixture fixture({}, item.hooks);
    fixture.canImport = item.canImport;
    fixture.show();
    const auto data = pngData();
    EXPECT_EQ(fixture.view().dragUpdated(*data, item.sourceInWindow, item.offersCopy),
              item.accepted);
    EXPECT_EQ(fixture.view().dropOverlay().isVisible(), item.accepted);
    if (item.accepted) {
      EXPECT_EQ(fixture.view().dropOverlay().geometry(), fixture.view().rect());
    }
    // Called even when the hover was refused, so performDrop() has to apply the same conditions
    // itself and can't rely on dragUpdated() having turned the drag away.
    EXPECT_EQ(fixture.view().performDrop(*data, item.sourceInWindow, item.offersCopy),
              item.accepted);
    EXPECT_EQ(fixture.imports, item.accepted ? 1 : 0) << "imported once, or not at all";
    // Checked for refused and accepted drops alike: no outcome may leave the hint on screen.
    EXPECT_FALSE(fixture.view().dropOverlay().isVisible());
    EXPECT_FALSE(fixture.view().isDropTargetActive());
  }
}

TEST(WelcomeWindowController, TheDropHintEndsWhenTheWindowGoesAway) {
  struct Case {
    const char* name;
    void (*leave)(WelcomeFixture&);
  };
  const Case cases[] = {
      {"minimised", [](WelcomeFixture& f) { f.controller->showMinimized(); }},
      {"application hidden", [](WelcomeFixture&) { ApplicationHiding::setHidden(true); }},
      {"closed", [](WelcomeFixture& f) { f.controller->close(); }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    WelcomeFixture fixture;
    fixture.show();
    // The drag is left hovering with neither a drop nor a leave, so only the window's going away
    // can end the hint.
    ASSERT_TRUE(fixture.view().dragUpdated(*pngData(), false, true));
    item.leave(fixture);
    fixture.loop.runUntilIdle();
    EXPECT_FALSE(fixture.view().isDropTargetActive());
    // isHidden() rather than !isVisible(): a child of a hidden window is never visible, so that
    // check would pass even if the overlay were still waiting to reappear with the window.
    EXPECT_TRUE(fixture.view().dropOverlay().isHidden());
  }
}

TEST(WelcomeWindowController, ShortcutsShowOnTheKeyCapsAndInTheirHelp) {
  WelcomeFixture fixture;
  // Checked without showing the window, so the key caps must be filled in when the view is built.
  EXPECT_EQ(fixture.view().areaButton()->shortcut, QStringLiteral("Ctrl+Shift+2"));
  EXPECT_EQ(fixture.view().fullButton()->shortcut, QStringLiteral("Ctrl+Shift+1"));
  EXPECT_EQ(fixture.clipboard().shortcut, QStringLiteral("Ctrl+V"));
  // Control-Option-5, stored while the window is open.
  fixture.settings.setAreaShortcut(CaptureShortcut{23, 0x1000 | 0x800});
  // Brings the stored shortcut to the button. The key cap and the accessible description must both
  // take it, or the two would name different keys.
  fixture.controller->appearanceChanged();
  EXPECT_EQ(fixture.view().areaButton()->shortcut, QStringLiteral("Meta+Alt+5"));
  EXPECT_EQ(fixture.view().areaButton()->accessibleDescription(),
            QStringLiteral("Select an area to capture. Shortcut Meta+Alt+5"));
}

TEST(WelcomeWindowController, ButtonsCallTheirActionsByName) {
  WelcomeFixture fixture;
  // An importable image enables the clipboard button. A disabled button ignores click(), and
  // "captureFromClipboard" would be missing from the list.
  fixture.pasteboard.memory.setContents(pngData());
  fixture.show();
  WelcomeView& view = fixture.view();
  for (WelcomeActionButton* button : {view.areaButton(), view.fullButton(), view.clipboardButton(),
                                      view.fileButton(), view.settingsButton(), view.testButton()})
    button->click();
  EXPECT_EQ(fixture.performed,
            (std::vector<std::string>{"captureArea", "captureFull", "captureFromClipboard",
                                      "openFile", "openSettings", "showDemo"}));
  // The flags stand for the test, clipboard and file buttons, in that order. A button that is left
  // out is a null pointer, so code that walks the buttons has to check for it, as drawnTexts()
  // does.
  WelcomeFixture bare({false, false, false});
  EXPECT_EQ(bare.view().testButton(), nullptr);
  EXPECT_EQ(bare.view().clipboardButton(), nullptr);
  EXPECT_EQ(bare.view().fileButton(), nullptr);
}

// The labels and badges of a view of that width; the design height follows.
struct Placed {
  // View pixels per design unit; it is 1 at the design width of 1406.
  double scale;
  // In design units, unlike the rectangles below, which are in view pixels.
  double featureTop;
  std::vector<QRectF> titles;
  std::vector<QRectF> descriptions;
  std::vector<double> titleSizes;
};

// Sizes the window to the design's proportions for its buttons and lays it out directly. That way
// the geometry is current on return, even if the window was never shown and no resize event has
// arrived.
Placed place(WelcomeFixture& fixture, double width) {
  WelcomeView& view = fixture.view();
  const double height = WelcomeLayout::designHeight(view.buttons()) * width / 1406;
  // Widgets take whole pixels, so a width of 936.3 becomes 936 while the height is rounded from
  // the exact value.
  fixture.controller->setFixedSize(QSize(int(width), int(std::round(height))));
  view.resize(fixture.controller->size());
  view.layoutContent();
  Placed placed{view.scale(), view.featureTop(), {}, {}, {}};
  for (const WelcomeView::LabelSpec& spec : view.labels()) {
    if (!spec.featureIndex) continue;
    if (spec.featureTitle) {
      placed.titles.push_back(spec.view->geometry());
      placed.titleSizes.push_back(spec.view->font().pointSizeF());
    } else {
      placed.descriptions.push_back(spec.view->geometry());
    }
  }
  return placed;
}

TEST(WelcomeWindowController, FeaturesSitAtTheirDesignPlaces) {
  WelcomeFixture fixture;
  const Placed placed = place(fixture, 1406);
  EXPECT_EQ(placed.featureTop, 661);
  ASSERT_EQ(placed.titles.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // At scale 1 pixels equal design units, so the columns start at 722, 942 and 1162.
    EXPECT_EQ(placed.titles[i].topLeft(), QPointF(722 + 220 * i, 759));
    EXPECT_GE(placed.descriptions[i].top(), 797);
    // These are QRectF values, whose bottom() is y + height. The added 1 therefore asks for a free
    // pixel between title and description.
    EXPECT_GE(placed.descriptions[i].top(), placed.titles[i].bottom() + 1);
  }
  // The shipped artwork square with no clipboard and no file button.
  WelcomeFixture small({true, false, false});
  place(small, 1406);
  // The square's centre is at 882.5 + 327 / 2 = 1046, the same as that of the update reminder,
  // which spans 726 to 1366.
  EXPECT_EQ(small.view().artworkSquare(), QRectF(882.5, 75, 327, 327));
}

// A label's text as its document lays it out in its contents' width.
std::unique_ptr<QTextDocument> labelDocument(const QLabel& label) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(label.font());
  // A QTextDocument has a margin of its own by default. It would narrow the lines and shift the
  // text away from the label's contents edge.
  document->setDocumentMargin(0);
  QTextOption option(label.alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WordWrap);
  document->setDefaultTextOption(option);
  if (label.textFormat() == Qt::RichText) {
    document->setHtml(label.text());
  } else {
    document->setPlainText(label.text());
  }
  // The contents rectangle leaves out the label's margins, so lines break at the width the text
  // really has.
  document->setTextWidth(label.contentsRect().width());
  // Lays it out now rather than on first paint.
  document->size();
  return document;
}

// The texts of a label's lines.
QStringList labelLines(const QLabel& label) {
  const auto document = labelDocument(label);
  QStringList lines;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int line = 0; line < layout->lineCount(); ++line) {
      const QTextLine text = layout->lineAt(line);
      // A wrapped line keeps the space it broke at. Trimming leaves just the words, so lines
      // compare equal when they break at the same places.
      lines.push_back(block.text().mid(text.textStart(), text.textLength()).trimmed());
    }
  }
  return lines;
}

// Where a label's text lies inside it, from the font metrics of its own
// layout: plain text as the style draws it, rich text as its document lays
// it out.
QRectF labelTextBox(const QLabel& label) {
  const QRectF area = label.contentsRect();
  if (label.textFormat() != Qt::RichText) {
    return QFontMetricsF(label.font())
        .boundingRect(
            area,
            int((label.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap),
            label.text());
  }
  const auto document = labelDocument(label);
  // Starts null, and uniting a null rectangle with another gives the other, so the first line sets
  // the box.
  QRectF box;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout* layout = block.layout();
    // The natural rectangle covers the text itself and not the full width available to the line,
    // so a short centred line doesn't count as filling its column.
    for (int line = 0; line < layout->lineCount(); ++line)
      box |= layout->lineAt(line).naturalTextRect().translated(origin + layout->position());
  }
  // The document measures from its own origin; this moves the box into the label's coordinates,
  // past its margins.
  return box.translated(area.topLeft());
}

TEST(WelcomeWindowController, TheHelpButtonTakesTheKitsControlText) {
  WelcomeFixture fixture;
  place(fixture, 1060);
  const QFont font = fixture.view().helpButton()->font();
  // QFontInfo gives the family actually found, so two fonts that ask by different names but
  // resolve alike still match.
  EXPECT_EQ(QFontInfo(font).family(), QFontInfo(systemFont(13)).family());
  // 13 holds at this width of 1060 alone. The next test ties the size to the width, which makes it
  // about 8.6 at 700.
  EXPECT_NEAR(font.pointSizeF(), systemFont(13).pointSizeF(), 1e-9) << "13 logical pixels";
  EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(WelcomeWindowController, TextsShrinkInProportionToTheWindow) {
  struct Sizes {
    // Two entries per label: the font size divided by the window width, then the left margin in
    // pixels.
    std::vector<double> labels;
    std::vector<std::string> lines;
    std::vector<double> buttons;
  };
  const auto sizesAt = [](double width) {
    WelcomeFixture fixture;
    place(fixture, width);
    Sizes sizes;
    for (const WelcomeView::LabelSpec& spec : fixture.view().labels()) {
      // Dividing by the width turns "in proportion" into "equal": the quotient must be the same at
      // each width.
      sizes.labels.push_back(spec.view->font().pointSizeF() / width);
      sizes.labels.push_back(spec.view->contentsMargins().left());
      sizes.lines.push_back(labelLines(*spec.view).join(QStringLiteral(" / ")).toStdString());
    }
    for (WelcomeActionButton* button :
         {fixture.view().areaButton(), fixture.view().clipboardButton(),
          fixture.view().settingsButton()}) {
      const WelcomeActionButton::Metrics m = button->metrics();
      for (const QFont& font : {m.titleFont, m.subtitleFont, m.keycapFont})
        sizes.buttons.push_back(font.pointSizeF() / width);
    }
    sizes.buttons.push_back(fixture.view().helpButton()->font().pointSizeF() / width);
    return sizes;
  };
  const Sizes largest = sizesAt(1060);
  for (const double width : {936.0, 700.0, 560.0}) {
    SCOPED_TRACE(width);
    const Sizes sizes = sizesAt(width);
    ASSERT_EQ(sizes.labels.size(), largest.labels.size());
    // Steps over the pairs. Margins are whole pixels, hence their wider tolerance: one of 6 at
    // width 1060 would be 3.96 at 700, and 4 passes.
    for (std::size_t i = 0; i < sizes.labels.size(); i += 2) {
      SCOPED_TRACE(i / 2);
      EXPECT_NEAR(sizes.labels[i], largest.labels[i], 1e-12) << "label font";
      // The feature columns' side margins shrink as well.
      EXPECT_NEAR(sizes.labels[i + 1], largest.labels[i + 1] * width / 1060, 0.5);
    }
    // Wrapped where they wrap in the largest window, however the font's
    // rounding makes a line a little wider or narrower.
    for (std::size_t i = 0; i < sizes.lines.size(); ++i)
      EXPECT_EQ(sizes.lines[i], largest.lines[i]);
    for (std::size_t i = 0; i < sizes.buttons.size(); ++i)
      EXPECT_NEAR(sizes.buttons[i], largest.buttons[i], 1e-12)
          << "button font " << i << " (the last is the help button's)";
  }
}

TEST(WelcomeWindowController, FeatureTitlesShareOneSizeThatFitsTheirColumn) {
  for (const double width : {1406.0, 1060.0, 700.0, 560.0}) {
    SCOPED_TRACE(width);
    WelcomeFixture fixture;
    const Placed placed = place(fixture, width);
    ASSERT_EQ(placed.titleSizes.size(), 3u);
    // Compared exactly, since the titles are meant to share one chosen size and not three that
    // come out close.
    EXPECT_EQ(placed.titleSizes[0], placed.titleSizes[1]);
    EXPECT_EQ(placed.titleSizes[1], placed.titleSizes[2]);
    // Relies on the order of labels(): index 4 must be a feature title, or the wrong font gets
    // measured.
    const QFont font = fixture.view().labels()[4].view->font();
    // The column is 220 units wide and keeps 8 points free. At width 1406, where the scale is 1,
    // the title may take 220 pixels less that margin.
    EXPECT_LE(measureText(QStringLiteral("Presentation Ready"), font).width(),
              220 * placed.scale - 8 * WelcomeLayout::pointScale(placed.scale));
  }
}

// One piece of text with its limits, all in the view's coordinates. The name serves the failure
// messages.
struct DrawnText {
  QString name;
  QRectF box;
  // What the text must stay inside: its label or its button's card.
  QRectF container;
  // Controls it must keep clear of.
  std::vector<QRectF> avoid;
};

// Collects the texts with what each must avoid, and appends the obstacles for labels to
// `controls`. The buttons, reminder and picture squares go in first because each label copies the
// finished list. A button's texts avoid only the parts of their own card, as staying inside the
// card keeps them clear of the rest.
std::vector<DrawnText> drawnTexts(WelcomeView& view, std::vector<QRectF>& controls) {
  std::vector<DrawnText> texts;
  const double s = view.scale();
  for (WelcomeActionButton* button :
       {view.areaButton(), view.fullButton(), view.clipboardButton(), view.fileButton(),
        view.settingsButton(), view.testButton()}) {
    if (!button) continue;
    const QRectF card = button->geometry();
    controls.push_back(card);
    const WelcomeActionButton::Metrics m = button->metrics();
    const QPointF at = card.topLeft();
    // Button metrics are relative to the button, so each rectangle is moved by the card's corner.
    // A null rectangle means the part isn't drawn.
    std::vector<QRectF> parts{m.iconSquare.translated(at)};
    if (!m.keycap.isNull()) parts.push_back(m.keycap.translated(at));
    if (!m.chevron.isNull()) parts.push_back(m.chevron.translated(at));
    texts.push_back({button->text(), m.titleText.translated(at), card, parts});
    if (!m.subtitleText.isNull())
      texts.push_back({button->subtitle, m.subtitleText.translated(at), card, parts});
    // The key cap is this text's container, so it can't be among the things to avoid; just the
    // icon is.
    if (!m.keycapText.isNull())
      texts.push_back({button->shortcut,
                       m.keycapText.translated(at),
                       m.keycap.translated(at),
                       {m.iconSquare.translated(at)}});
  }
  controls.push_back(view.helpButton()->geometry());
  if (!view.updateReminder().isHidden()) controls.push_back(view.updateReminder().geometry());
  controls.push_back(WelcomeLayout::scaled({70, 74, 106, 106}, s));
  // The 86-unit squares sit centred in their 220-unit columns, 67 + 86 + 67, and so start at 789,
  // 1009 and 1229.
  for (int i = 0; i < 3; ++i)
    controls.push_back(WelcomeLayout::scaled({722 + 220.0 * i + 67, view.featureTop(), 86, 86}, s));
  for (const WelcomeView::LabelSpec& spec : view.labels()) {
    const QRectF frame = spec.view->geometry();
    // Uses the "plainText" property because text() of a rich label would put markup into the
    // failure messages.
    texts.push_back({spec.view->property("plainText").toString(),
                     labelTextBox(*spec.view).translated(frame.topLeft()), frame, controls});
  }
  return texts;
}

QString describe(const QRectF& r) {
  return QStringLiteral("(%1, %2, %3 × %4)")
      .arg(r.x(), 0, 'f', 1)
      .arg(r.y(), 0, 'f', 1)
      .arg(r.width(), 0, 'f', 1)
      .arg(r.height(), 0, 'f', 1);
}

// Half a pixel of antialiasing is not an overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
  // Both sides must exceed half a pixel: a strip 0.4 high and 100 wide is just touching. Separate
  // rectangles intersect in an empty one and don't count.
  const QRectF both = a.intersected(b);
  return both.width() > 0.5 && both.height() > 0.5;
}

// Allows the same half pixel on each side, so a text reaching 0.4 past the edge is still inside.
bool inside(const QRectF& inner, const QRectF& outer) {
  return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

TEST(WelcomeWindowController, EveryTextKeepsItsPlaceAtEverySizeTheWindowTakes) {
  for (const auto& [clipboard, reminder] : {std::pair{true, false}, {false, false}, {true, true}}) {
    const WelcomeLayout::Buttons buttons{true, clipboard, true};
    // The width the window gets on a 1024 × 600 screen. It depends on the buttons, because they
    // change the design height.
    const double smallScreen = WelcomeLayout::contentSize(QSizeF(1024, 600), buttons).width();
    for (const double width : {1060.0, 936.0, 820.0, 700.0, smallScreen}) {
      SCOPED_TRACE(QStringLiteral("%1 wide, %2 clipboard button%3")
                       .arg(width)
                       .arg(clipboard ? "with a" : "without the")
                       .arg(reminder ? ", an update reminder" : "")
                       .toStdString());
      WelcomeFixture fixture(buttons);
      fixture.show();
      // Announced before place(), so the layout under test already makes room for the reminder.
      if (reminder) fixture.updates.noteAvailableUpdate("2.4", "240");
      place(fixture, width);
      WelcomeView& view = fixture.view();
      std::vector<QRectF> controls;
      const std::vector<DrawnText> texts = drawnTexts(view, controls);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const DrawnText& text = texts[i];
        const std::string name = text.name.toStdString();
        // An empty box would overlap nothing, so the checks below would pass for a text that isn't
        // there.
        EXPECT_FALSE(text.box.isEmpty()) << name;
        EXPECT_TRUE(inside(text.box, view.rect()))
            << name << " leaves the window: " << describe(text.box).toStdString();
        EXPECT_TRUE(inside(text.box, text.container))
            << name << " leaves " << describe(text.container).toStdString() << ": "
            << describe(text.box).toStdString();
        for (const QRectF& control : text.avoid) {
          EXPECT_FALSE(overlaps(text.box, control))
              << name << " " << describe(text.box).toStdString() << " runs into "
              << describe(control).toStdString();
        }
        // Starting after `i` compares each pair of texts once and keeps a text from being compared
        // with itself.
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          EXPECT_FALSE(overlaps(text.box, texts[j].box))
              << name << " " << describe(text.box).toStdString() << " runs into "
              << texts[j].name.toStdString() << " " << describe(texts[j].box).toStdString();
        }
      }
    }
  }
}

TEST(WelcomeWindowController, TheReminderPushesTheFeaturesUpAndSitsAboveThem) {
  WelcomeFixture fixture;
  fixture.show();
  const Placed before = place(fixture, 1060);
  EXPECT_TRUE(fixture.view().updateReminder().isHidden());
  fixture.updates.noteAvailableUpdate("2.4", "240");
  ASSERT_FALSE(fixture.view().updateReminder().isHidden());
  EXPECT_GT(fixture.view().updateFeatureShift() + fixture.view().updateReminder().width(), 0)
      << "laid out again as soon as it shows";
  // Read before place() is called again: the view has to lay itself out when the update is
  // announced.
  EXPECT_NEAR(fixture.view().featureTop(), 705 - fixture.view().updateFeatureShift(), 1e-9);
  const Placed after = place(fixture, 1060);
  const double s = after.scale;
  const double shift = fixture.view().updateFeatureShift();
  EXPECT_NEAR(after.featureTop, 705 - shift, 1e-9);
  for (const QRectF& description : after.descriptions) {
    EXPECT_LE(description.bottom(), fixture.view().height() - 16 * s + 1);
  }
  const QRect reminder = fixture.view().updateReminder().geometry();
  EXPECT_NEAR(reminder.x(), 726 * s, 1);
  EXPECT_NEAR(reminder.width(), 640 * s, 1);
  // Computed from the width in whole pixels and not from 640 * s, so it can be compared exactly.
  EXPECT_EQ(reminder.height(), UpdateReminderView::preferredHeight(reminder.width()));
  // This is a QRect, whose bottom() is the last row inside it, so the added 1 gives the lower
  // edge. That edge lies 20 design units above the features.
  EXPECT_NEAR(reminder.bottom() + 1, (after.featureTop - 20) * s, 1);
  // With the earlier top at 661, the shift must stay below 45, since 705 - 45 = 660 would no
  // longer pass.
  EXPECT_GT(after.featureTop, before.featureTop - 1) << "F moves from 661 towards 705";
  // The artwork stops 20 units above the reminder.
  const QRectF art = fixture.view().artworkSquare();
  // The artwork is in design units, so the reminder's pixel position is divided by the scale. The
  // tolerance is too small for a position rounded to pixels, so the artwork has to follow the
  // reminder's actual frame.
  EXPECT_NEAR(art.bottom(), reminder.top() / s - 20, 0.01);
}

// Writes pictures for a person to look at and compares nothing. It runs only when the environment
// names a folder, which must already exist because save() creates none.
TEST(WelcomeWindowController, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  const QString base = QString::fromUtf8(folder);
  for (const auto& [stored, name] : {std::pair{0, "light"}, {1, "dark"}}) {
    // The largest, a 1280 × 720 screen's, a 1024 × 600 screen's, and smaller.
    for (const double width :
         {1060.0, 936.3, WelcomeLayout::contentSize(QSizeF(1024, 600), {}).width(), 700.0}) {
      // Loads the real artwork, which the other tests leave out by passing an empty path.
      WelcomeFixture fixture(
          {}, true, QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Images/WelcomeArtwork.png"));
      fixture.settings.setAppearance(stored);
      fixture.show();
      place(fixture, width);
      // The width is cut to whole pixels, so 936.3 in light gives names such as
      // "welcome-light-936-clipboard.png".
      const QString stem = base + QStringLiteral("/welcome-%1-%2").arg(name).arg(int(width));
      fixture.controller->grab().save(stem + ".png");
      fixture.pasteboard.memory.setContents(pngData());
      fixture.loop.advance(WelcomeWindowController::pollInterval);
      fixture.controller->grab().save(stem + "-clipboard.png");
      fixture.updates.noteAvailableUpdate("2.4", "240");
      place(fixture, width);
      fixture.controller->grab().save(stem + "-reminder.png");
      // The drop hint is taken at the largest width only, and last, because the drag is left
      // hovering and would cover any later picture.
      if (width == 1060.0) {
        fixture.view().dragUpdated(*pngData(), false, true);
        fixture.controller->grab().save(stem + "-drop.png");
      }
    }
  }
}

}  // namespace
}  // namespace quillmark
