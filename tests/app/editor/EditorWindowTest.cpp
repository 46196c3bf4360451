/*
 * Checks the editor window on its own, without a controller, through the hooks it calls. A
 * recording window stands in for the rest of the editor: its hooks write down what they were
 * asked, and two flags decide whether tools and imports are allowed. Key events, menu commands and
 * drops go in, and the tests compare the return value with the recorded calls. Focus matters to
 * the key tests, since a text field takes precedence over the tool keys.
 */
#include "app/editor/EditorWindow.h"

#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImageImportSource.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// A window whose hooks record what they were asked.
struct RecordingWindow {
  // The hooks capture this, so the object has to stay where it was constructed; the tests build it
  // in place.
  EditorWindow window;
  std::vector<std::string> calls;
  // Read whenever the window asks, so a test can change the answer after construction.
  bool allowTools = true;
  bool allowImport = true;

  RecordingWindow() {
    window.cancelEditing = [this] { calls.push_back("cancel"); };
    window.selectLetterTool = [this](const QString& letter) {
      calls.push_back("letter " + letter.toStdString());
    };
    window.selectTool = [this](Tool tool) { calls.push_back("tool " + std::to_string(int(tool))); };
    window.selectCompositionTool = [this](int number) {
      calls.push_back("composition " + std::to_string(number));
    };
    window.canSelectTool = [this] { return allowTools; };
    window.canImportImage = [this] { return allowImport; };
    window.pasteImage = [this] { calls.push_back("paste"); };
    window.copyImage = [this] { calls.push_back("copy"); };
    window.resize(600, 400);
  }
};

// Builds an event directly, without Qt's delivery, so that the window's own decision can be tested
// apart from focus and widgets.
EditorKeyEvent key(int qtKey, unsigned modifiers = 0, QString characters = {},
                   bool repeat = false) {
  EditorKeyEvent event;
  event.key = qtKey;
  event.modifiers = modifiers;
  event.characters = characters;
  event.autoRepeat = repeat;
  return event;
}

using M = EditorKeyEvent;

// One key and its outcome. Consumed and calls are separate because a key can be swallowed without
// causing any action, as a repeated letter is.
struct KeyRow {
  const char* name;
  EditorKeyEvent event;
  bool consumed;
  std::vector<std::string> calls;
};

TEST(EditorWindowKeys, SendKeyTable) {
  // Letters ignore Shift, while numbers and Escape refuse it. A held letter is consumed but does
  // nothing, since pressing some letters again switches between variants; a held number still
  // selects its tool. Numbers are the dock's, not the tool's value: key 4 is Shapes, whose tool is
  // rectangle with the value 3, and key 1 is Text with the value 2. Keys 3, 9 and 0 go to the
  // composition hook instead.
  const std::vector<KeyRow> rows = {
      {"escape", key(Qt::Key_Escape, 0, "\x1b"), true, {"cancel"}},
      {"escape with shift", key(Qt::Key_Escape, M::shift, "\x1b"), false, {}},
      {"letter", key(Qt::Key_T, 0, "t"), true, {"letter t"}},
      {"letter with shift", key(Qt::Key_A, M::shift, "a"), true, {"letter a"}},
      {"repeated letter", key(Qt::Key_A, 0, "a", true), true, {}},
      {"letter with command", key(Qt::Key_T, M::command, "t"), false, {}},
      {"letter with option", key(Qt::Key_R, M::option, "r"), false, {}},
      {"letter of no tool", key(Qt::Key_Z, 0, "z"), false, {}},
      {"number of a tool", key(Qt::Key_4, 0, "4"), true, {"tool 3"}},
      {"repeated number", key(Qt::Key_1, 0, "1", true), true, {"tool 2"}},
      {"number with shift", key(Qt::Key_2, M::shift, "2"), false, {}},
      {"background number", key(Qt::Key_3, 0, "3"), true, {"composition 3"}},
      {"watermark number", key(Qt::Key_9, 0, "9"), true, {"composition 9"}},
      {"zero", key(Qt::Key_0, 0, "0"), true, {"composition 0"}},
  };
  for (const KeyRow& row : rows) {
    // A new window for each row keeps the calls of one key out of the next row's list.
    RecordingWindow recording;
    EXPECT_EQ(recording.window.sendKey(row.event), row.consumed) << row.name;
    EXPECT_EQ(recording.calls, row.calls) << row.name;
  }
}

TEST(EditorWindowKeys, PerformKeyEquivalentTable) {
  // Copy answers to Command or Control, but an added Option or Shift makes it another shortcut.
  // Bare letters are accepted on this path too, whereas the number 2, which sendKey would take, is
  // left alone.
  const std::vector<KeyRow> rows = {
      {"paste", key(Qt::Key_V, M::command, "v"), true, {"paste"}},
      {"paste with shift", key(Qt::Key_V, M::command | M::shift, "v"), false, {}},
      {"copy with command", key(Qt::Key_C, M::command, "c"), true, {"copy"}},
      {"copy with control", key(Qt::Key_C, M::control, "c"), true, {"copy"}},
      {"copy with option", key(Qt::Key_C, M::command | M::option, "c"), false, {}},
      {"copy with shift", key(Qt::Key_C, M::command | M::shift, "c"), false, {}},
      {"bare letter", key(Qt::Key_H, 0, "h"), true, {"letter h"}},
      {"bare number is no equivalent", key(Qt::Key_2, 0, "2"), false, {}},
  };
  for (const KeyRow& row : rows) {
    RecordingWindow recording;
    EXPECT_EQ(recording.window.performKeyEquivalent(row.event), row.consumed) << row.name;
    EXPECT_EQ(recording.calls, row.calls) << row.name;
  }
}

TEST(EditorWindowKeys, ToolKeysWaitWhileToolsAreRefusedAndPasteWhileImportsAre) {
  RecordingWindow recording;
  recording.allowTools = false;
  recording.allowImport = false;
  EXPECT_FALSE(recording.window.sendKey(key(Qt::Key_T, 0, "t")));
  EXPECT_FALSE(recording.window.sendKey(key(Qt::Key_4, 0, "4")));
  EXPECT_FALSE(recording.window.performKeyEquivalent(key(Qt::Key_V, M::command, "v")));
  // Escape depends on neither flag, so editing can still be cancelled while tools and imports are
  // refused.
  EXPECT_TRUE(recording.window.sendKey(key(Qt::Key_Escape, 0, "\x1b")));
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"cancel"}));
}

TEST(EditorWindowKeys, KeysGoToATextViewThatHasFocus) {
  RecordingWindow recording;
  // Owned by the window through its parent, which deletes it at the end of the test.
  auto* field = new QLineEdit(&recording.window);
  recording.window.show();
  QApplication::setActiveWindow(&recording.window);
  field->setFocus();
  // Focus may arrive through the event loop, and the checks below mean nothing until the field has
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));

  EXPECT_FALSE(recording.window.canSelectToolNow());
  // The text includes letters and a number that would otherwise choose tools, and all three
  // characters must end up in the field.
  QTest::keyClicks(field, QStringLiteral("ta4"));
  EXPECT_EQ(field->text(), "ta4");
  // Copy and paste are declined as well, so that the field can apply them to its own text.
  EXPECT_FALSE(recording.window.performKeyEquivalent(key(Qt::Key_C, M::command, "c")));
  EXPECT_FALSE(recording.window.performKeyEquivalent(key(Qt::Key_V, M::command, "v")));
  EXPECT_TRUE(recording.calls.empty());

  // Escape during an input-method composition is the composition's.
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  QApplication::sendEvent(field, &composing);
  EXPECT_TRUE(recording.window.focusHasMarkedText());
  EXPECT_FALSE(recording.window.sendKey(key(Qt::Key_Escape, 0, "\x1b")));
  // A default event has no preedit text, so sending it with a commit string both inserts the
  // character and ends the composition.
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("か"));
  QApplication::sendEvent(field, &committed);
  EXPECT_FALSE(recording.window.focusHasMarkedText());
  // The field still has focus, but without marked text Escape belongs to the window again.
  EXPECT_TRUE(recording.window.sendKey(key(Qt::Key_Escape, 0, "\x1b")));
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"cancel"}));
}

TEST(EditorWindowKeys, RealKeyPressesReachTheWindowBeforeItsWidgets) {
  RecordingWindow recording;
  auto* child = new QWidget(&recording.window);
  // A plain widget can take focus but is no text view, so the window should act on the keys sent
  // to it.
  child->setFocusPolicy(Qt::StrongFocus);
  recording.window.show();
  QApplication::setActiveWindow(&recording.window);
  child->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return child->hasFocus(); }, 2000));
  QTest::keyClick(child, Qt::Key_S, Qt::ShiftModifier);
  QTest::keyClick(child, Qt::Key_5);
  QTest::keyClick(child, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(child, Qt::Key_Escape);
  // The order shows that each press was handled as it came. Shift+S still counts as the letter s,
  // and key 5 gives the Counter tool, whose value is 4.
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"letter s", "tool 4", "copy", "cancel"}));
}

TEST(EditorWindowMenus, ToolsMenuListsTheDockWithBareLettersAndValidates) {
  std::unique_ptr<QMenu> menu(EditorWindow::makeToolsMenu());
  EXPECT_EQ(menu->title(), "Tools");
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  // The tab in an action's text separates the title from the shortcut column, so the letter is
  // displayed there as text.
  EXPECT_EQ(titles, QStringList({"Text\tT", "Arrow\tA", "Background\tB", "Shapes\tS", "Counter\tC",
                                 "Freehand\tF", "Spotlight\tP", "Redact\tR", "Highlight\tH",
                                 "Watermark\tW", "Background Presentation"}));
  std::vector<int> tags;
  for (QAction* action : menu->actions()) {
    tags.push_back(action->data().toInt());
    // No real shortcut may be set: Qt would otherwise match the bare letter itself, apart from the
    // window's rules for text fields and refused tools.
    EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
  }
  // Drawing tools carry their tool value and composition entries their dock number, so the two
  // ranges overlap. 3 stands for both Background and Shapes, and 9 for both Freehand and
  // Watermark; a tag is meaningful just together with the kind of its entry.
  EXPECT_EQ(tags, (std::vector<int>{2, 1, 3, 3, 4, 9, 6, 7, 8, 9, 0}));

  // Validation against the key editor window: no window, no tools.
  emit menu->aboutToShow();
  // Emitting the signal runs the validation without opening the menu.
  EXPECT_FALSE(menu->actions().front()->isEnabled());
}

TEST(EditorWindowMenus, MenuActionsTakeTheLetterPathOrTheCompositionNumber) {
  RecordingWindow recording;
  recording.window.selectAnnotationTool(int(Tool::rectangle));
  // A value that matches no tool is dropped without a call.
  recording.window.selectAnnotationTool(99);
  recording.window.selectCompositionSettings(3);
  recording.window.selectCompositionSettings(9);
  // 3 and 9 have letters and go by b and w, like the keys. 0 has none, so it reaches the
  // composition hook as a number.
  recording.window.selectCompositionSettings(0);
  EXPECT_EQ(recording.calls,
            (std::vector<std::string>{"letter s", "letter b", "letter w", "composition 0"}));
  recording.calls.clear();
  recording.allowTools = false;
  recording.window.selectAnnotationTool(int(Tool::text));
  // The menu path respects the same permission as the keys, including for the entry without a
  // letter.
  recording.window.selectCompositionSettings(0);
  EXPECT_TRUE(recording.calls.empty());
}

TEST(EditorWindowMenus, FileMenuHasOpenSaveAndClose) {
  std::unique_ptr<QMenu> menu(EditorWindow::makeFileMenu());
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  // The empty title is the separator before the close command.
  EXPECT_EQ(titles, QStringList({"Open Image/PDF…\tCtrl+O", "Save As…\tCtrl+Shift+S", "",
                                 "Close Window\tCtrl+W"}));
}

// The caller owns the result; the tests wrap it in a unique_ptr at once.
QMimeData* mimeWith(const QString& type, const QByteArray& bytes) {
  auto* data = new QMimeData;
  data->setData(type, bytes);
  return data;
}

TEST(EditorWindowDrops, AcceptanceTable) {
  QTemporaryDir folder;
  const QString picture = folder.filePath("picture.png");
  QImage(8, 8, QImage::Format_ARGB32).save(picture);
  const QString document = folder.filePath("paper.pdf");
  {
    // The inner scope closes the file, so its contents are written out before the drop rows look
    // at it.
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n%%EOF\n");
  }
  const QString text = folder.filePath("notes.txt");
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
  }
  auto urls = [](const QString& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
  };
  // Content is the kind found in the data, accepted is the window's verdict. They are kept apart
  // because a drop can hold an image and still be refused.
  struct Row {
    const char* name;
    std::unique_ptr<QMimeData> data;
    bool sourceInWindow;
    bool offersCopy;
    bool importAllowed;
    bool accepted;
    ClipboardContent content;
  };
  // Filled by push_back since a row owns its data through a unique_ptr and can't be copied out of
  // an initializer list.
  std::vector<Row> rows;
  // The single byte x is no real PNG, so a match here rests on the declared type and not on
  // decoding the data.
  rows.push_back({"png bytes", std::unique_ptr<QMimeData>(mimeWith("image/png", "x")), false, true,
                  true, true, ClipboardContent::image});
  rows.push_back({"pdf bytes", std::unique_ptr<QMimeData>(mimeWith("application/pdf", "x")), false,
                  true, true, true, ClipboardContent::pdf});
  rows.push_back({"image file", std::unique_ptr<QMimeData>(urls(picture)), false, true, true, true,
                  ClipboardContent::image});
  rows.push_back({"pdf file", std::unique_ptr<QMimeData>(urls(document)), false, true, true, true,
                  ClipboardContent::pdf});
  rows.push_back({"text file", std::unique_ptr<QMimeData>(urls(text)), false, true, true, false,
                  ClipboardContent::none});
  rows.push_back({"plain text", std::unique_ptr<QMimeData>(mimeWith("text/plain", "hello")), false,
                  true, true, false, ClipboardContent::none});
  // From here on the data would be importable, and each row has one other reason to refuse: a drag
  // from the window itself, a source that offers no copy, or imports not allowed.
  rows.push_back({"from this window", std::unique_ptr<QMimeData>(mimeWith("image/png", "x")), true,
                  true, true, false, ClipboardContent::image});
  rows.push_back({"move only", std::unique_ptr<QMimeData>(mimeWith("image/png", "x")), false, false,
                  true, false, ClipboardContent::image});
  rows.push_back({"imports refused", std::unique_ptr<QMimeData>(mimeWith("image/tiff", "x")), false,
                  true, false, false, ClipboardContent::image});
  for (const Row& row : rows) {
    RecordingWindow recording;
    recording.allowImport = row.importAllowed;
    EXPECT_EQ(ImageImportSource::clipboardContent(*row.data), row.content) << row.name;
    EXPECT_EQ(recording.window.acceptsDrop(*row.data, row.sourceInWindow, row.offersCopy),
              row.accepted)
        << row.name;
  }
}

TEST(EditorWindowDrops, OverlayFollowsTheDropTargetAndADropImports) {
  RecordingWindow recording;
  int imports = 0;
  // The comma expression counts the call and then returns true, reporting a successful import.
  recording.window.importImage = [&](const QMimeData&) { return ++imports, true; };
  std::unique_ptr<QMimeData> png(mimeWith("image/png", "x"));
  std::unique_ptr<QMimeData> text(mimeWith("text/plain", "x"));
  EXPECT_TRUE(recording.window.updateDropTarget(*png));
  EXPECT_TRUE(recording.window.isDropTargetActive());
  EXPECT_FALSE(recording.window.dropOverlay().isHidden());
  EXPECT_EQ(recording.window.dropOverlay().title(), "Drop image or PDF here");
  EXPECT_EQ(recording.window.dropOverlay().message(), "Release to replace the current image.");
  EXPECT_EQ(recording.window.dropOverlay().detail(), "You can undo this change.");
  // Moving on to data that can't be imported must take the overlay away again, not leave it from
  // the previous target.
  EXPECT_FALSE(recording.window.updateDropTarget(*text));
  EXPECT_TRUE(recording.window.dropOverlay().isHidden());
  EXPECT_TRUE(recording.window.updateDropTarget(*png));
  EXPECT_TRUE(recording.window.acceptDrop(*png));
  EXPECT_FALSE(recording.window.isDropTargetActive());
  // Refused data must not reach the import hook, which is why the count below stays at 1.
  EXPECT_FALSE(recording.window.acceptDrop(*text));
  EXPECT_EQ(imports, 1);
}

}  // namespace
}  // namespace quillmark
