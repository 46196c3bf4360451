#pragma once

#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/shell/AppController.h"
#include "platform/hotkeys/HotKeyService.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace quillmark::test {

// Made right after a fixture's loop (or first), so destroyed just before it:
// what the fixture's controller let go later (an editor's window with timers
// on the loop's clock, a help sheet on it) goes while the loop still stands,
// not in the next test.
struct DeferredDeletions {
  ~DeferredDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Hot keys that register nothing anywhere.
class NullHotKeyService : public HotKeyService {
 public:
  bool installHandler(PressHandler) override { return true; }
  void removeHandler() override {}
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t, std::uint32_t,
                                                   HotKeyIdentifier) override {
    return HotKeyRef{++m_next};
  }
  void unregisterHotKey(HotKeyRef) override {}

 private:
  std::uint64_t m_next = 0;
};

// A plain picture in a document of its own.
inline std::shared_ptr<CaptureDocument> picture(QColor fill = Qt::darkCyan, QSize size = {64, 40}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
}

// An image as PNG bytes.
inline QByteArray pngBytes(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// A small filled PNG, base64-encoded as assistants send images.
inline std::string pngBase64(QColor fill, QSize size = {12, 8}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(fill);
  return pngBytes(image).toBase64().toStdString();
}

// How many retained-editor records a journal folder holds.
inline std::size_t documentRecordCount(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder)) return 0;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += entry.path().filename().string().ends_with(".document.json");
  }
  return count;
}

// Runs a task on the loop until nothing is left, rethrowing what it threw.
inline void runToEnd(TestLoop& loop, Task<> task) {
  std::exception_ptr error;
  startTask([&]() -> Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
  });
  loop.runUntilIdle();
  if (error) std::rethrow_exception(error);
}

// Queues one small image file, so that the controller is importing until
// its loop runs.
inline void startFileImport(AppController& controller) {
  const std::filesystem::path file = makeTemporaryFolder("shell-import") / "queued.png";
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkRed);
  image.save(QString::fromStdString(file.string()));
  controller.openFiles({QString::fromStdString(file.string())});
}

}  // namespace quillmark::test
