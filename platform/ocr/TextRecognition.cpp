#include "platform/ocr/TextRecognition.h"

#include "platform/ocr/TesseractEngine.h"
#include "platform/tasks/CancellationError.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace quillmark {

namespace {

// Code is loaded only from a regular file that this user or the system owns
// and that nobody else may change.
bool trustedModule(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_uid != ::getuid() && status.st_uid != 0) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The engine's module, from the bundle's Frameworks folder beside the
// executable's; programs run from the build tree (the tests) find it where
// the build put it.
RecognizeFunction loadEngine(std::string& failure) {
  std::vector<std::string> candidates;
  if (QCoreApplication::instance()) {
    candidates.push_back(
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks"))
            .absoluteFilePath(QString::fromLatin1(engineModuleName))
            .toStdString());
  }
#ifdef QUILLMARK_OCR_ENGINE_BUILD_PATH
  candidates.push_back(QUILLMARK_OCR_ENGINE_BUILD_PATH);
#endif
  for (const std::string& path : candidates) {
    if (!trustedModule(path)) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      failure = ::dlerror();
      continue;
    }
    if (void* symbol = ::dlsym(module, recognizeSymbol)) {
      return reinterpret_cast<RecognizeFunction>(symbol);
    }
    ::dlclose(module);
  }
  return nullptr;
}

// Loaded once for the process, on first use; never unloaded, as its threads'
// engines live as long as their threads.
RecognizeFunction engine() {
  static std::once_flag once;
  static RecognizeFunction function = nullptr;
  std::call_once(once, [] {
    std::string failure;
    function = loadEngine(failure);
  });
  if (!function) throw std::runtime_error("The text recognizer is not installed.");
  return function;
}

bool cancelRequested(void* token) {
  return static_cast<const CancellationToken*>(token)->isCancelled();
}

}  // namespace

std::vector<RecognizedTextLine> recognizeTextLines(const QImage& image, double density,
                                                   const CancellationToken& token) {
  token.throwIfCancelled();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  if (gray.isNull()) throw std::runtime_error("The image could not be prepared for recognition.");

  std::vector<RecognizedTextLine> lines;
  std::string error;
  switch (engine()(gray, density, &cancelRequested, const_cast<CancellationToken*>(&token), lines,
                   error)) {
    case EngineOutcome::recognized:
      return lines;
    case EngineOutcome::cancelled:
      throw CancellationError();
    case EngineOutcome::failed:
      break;
  }
  throw std::runtime_error(error.empty() ? "Text recognition failed." : error);
}

}  // namespace quillmark
