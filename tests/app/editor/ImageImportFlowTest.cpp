#include "EditorTestSupport.h"

#include "app/editor/import/ImageImportSource.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quillmark {
namespace {

template <typename Predicate>
bool waitFor(Predicate predicate) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate() && timer.elapsed() < 10'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return predicate();
}

QString writePNG(const std::filesystem::path& folder, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QString path = QString::fromStdString((folder / "image.png").string());
  image.save(path);
  return path;
}

TEST(ImageImportFlow, OneImportAtATimeWhileTheEditorIsBusy) {
  EditorFixture fixture;
  std::vector<QSize> imported;
  fixture.editor->setOnImport(
      [&](const ImportedImage& image) { imported.push_back(image.image.size()); });
  const auto source =
      ImageImportSourceValue::file(writePNG(test::makeTemporaryFolder("flow"), {64, 32}));
  ASSERT_TRUE(fixture.editor->importImage(source));
  EXPECT_TRUE(fixture.editor->exporting());
  EXPECT_FALSE(fixture.editor->importImage(source));  // one at a time
  ASSERT_TRUE(waitFor([&] { return !fixture.editor->isImporting(); }));
  EXPECT_FALSE(fixture.editor->exporting());
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported.front(), QSize(64, 32));
}

TEST(ImageImportFlow, FailureIsShownAndNothingImported) {
  EditorFixture fixture;
  int imports = 0;
  QStringList shown;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  fixture.editor->presentImportError = [&](const QString& message) { shown << message; };
  ASSERT_TRUE(fixture.editor->importImage(ImageImportSourceValue::bytes("not an image")));
  ASSERT_TRUE(waitFor([&] { return !fixture.editor->isImporting(); }));
  EXPECT_EQ(imports, 0);
  EXPECT_EQ(shown, QStringList{errorDescription(ImageImportError::unreadable)});
}

TEST(ImageImportFlow, ClosingDuringAnImportCancelsItAndTheShellGetsNothing) {
  EditorFixture fixture;
  int imports = 0;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  const auto source =
      ImageImportSourceValue::file(writePNG(test::makeTemporaryFolder("flow-close"), {800, 600}));
  ASSERT_TRUE(fixture.editor->importImage(source));
  fixture.editor->closeEditor();
  ASSERT_TRUE(waitFor([&] { return !fixture.editor->isImporting(); }));
  EXPECT_EQ(imports, 0);
  EXPECT_FALSE(fixture.editor->importImage(source));  // a closed editor imports nothing
}

}  // namespace
}  // namespace quillmark
