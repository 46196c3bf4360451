#include "ShellTestSupport.h"
#include "app/shell/AppController.h"

#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/window/ActivationPolicy.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

std::shared_ptr<CaptureDocument> document(QColor fill = Qt::blue) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
}

struct ShellFixture {
  UserDefaults defaults{"shell-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  int presented = 0;

  ShellFixture() {
    controller.presentEditor = [this](EditorWindowController& editor) {
      ++presented;
      editor.present();
    };
  }
};

TEST(AppController, OpeningTheShownDocumentAgainBringsTheSameEditorForward) {
  ShellFixture fixture;
  const auto shown = document();
  fixture.controller.openEditor(shown);
  EditorWindowController* editor = fixture.controller.editor();
  ASSERT_TRUE(editor);
  fixture.controller.openEditor(shown);
  EXPECT_EQ(fixture.controller.editor(), editor);
  EXPECT_EQ(fixture.presented, 2);
  EXPECT_EQ(fixture.store->trackedDocument(), shown);
}

TEST(AppController, AnotherDocumentReplacesTheEditorInItsFrame) {
  ShellFixture fixture;
  fixture.controller.openEditor(document());
  QPointer<EditorWindowController> first(fixture.controller.editor());
  int closes = 0;
  int focusRestores = 0;
  first->onClose = [&, previous = first->onClose] {
    ++closes;
    previous();
  };
  first->onRestoreFocus = [&] { ++focusRestores; };
  const QRect frame(130, 90, 1000, 820);
  first->window()->setGeometry(frame);

  int lastClosed = 0;
  fixture.controller.onLastEditorClosed = [&] { ++lastClosed; };
  const auto second = document(Qt::green);
  fixture.controller.openEditor(second);
  EXPECT_EQ(lastClosed, 0);
  ASSERT_TRUE(fixture.controller.editor());
  EXPECT_NE(fixture.controller.editor(), first.data());
  EXPECT_EQ(&fixture.controller.editor()->captureDocument(), second.get());
  EXPECT_EQ(fixture.controller.editor()->window()->geometry(), frame);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(focusRestores, 0);  // the replaced editor hands no focus away
  EXPECT_EQ(fixture.controller.openEditorCount(), 1u);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

TEST(AppController, ACleanReviewIsNotTracked) {
  ShellFixture fixture;
  const auto tracked = document();
  fixture.controller.openEditor(tracked);
  const auto review = document(Qt::yellow);
  review->setCleanReview(true);
  fixture.controller.openEditor(review);
  EXPECT_EQ(fixture.store->trackedDocument(), tracked);
}

TEST(AppController, ClosingTheLastEditorReturnsToTheAccessoryPolicy) {
  ShellFixture fixture;
  fixture.controller.presentEditor = [](EditorWindowController& editor) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    editor.present();
  };
  int lastClosed = 0;
  fixture.controller.onLastEditorClosed = [&] { ++lastClosed; };
  fixture.controller.openEditor(document());
  EXPECT_EQ(ActivationPolicyPort::shared().policy(), ActivationPolicy::regular);
  fixture.controller.editor()->window()->close();
  EXPECT_FALSE(fixture.controller.editor());
  EXPECT_EQ(ActivationPolicyPort::shared().policy(), ActivationPolicy::accessory);
  EXPECT_EQ(lastClosed, 1);
}

TEST(AppController, OpenFilesOpensTheFirstReadableImageAndReportsOthers) {
  ShellFixture fixture;
  QTemporaryDir folder;
  const QString broken = folder.filePath("broken.png");
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a png");
  }
  const QString picture = folder.filePath("picture.png");
  QImage image(64, 48, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  QStringList errors;
  fixture.controller.presentFileImportError = [&](const QString& message, QWidget*) {
    errors << message;
  };
  fixture.controller.openFiles(
      {"--automation-server", folder.filePath("missing.png"), broken, picture});
  ASSERT_TRUE(fixture.controller.editor());
  EXPECT_EQ(fixture.controller.editor()->captureDocument().snapshot().image.image().size(),
            QSize(64, 48));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains("broken.png"));
}

TEST(AppController, WithoutAStoreTheLatestDocumentStaysInMemory) {
  UserDefaults defaults{"shell-test-memory"};
  AppSettings settings{defaults};
  AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
  controller.presentEditor = [](EditorWindowController&) {};
  const auto shown = document();
  controller.openEditor(shown);
  EXPECT_EQ(controller.lastCapture().trackedDocument(), shown);
}

}  // namespace
}  // namespace quillmark
