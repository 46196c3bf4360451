#pragma once

// A PDF document read and drawn by a worker process of its own: qpdf reads
// the page tree and Qt's PDF library counts and draws the pages there, so
// that neither is loaded into the program, and a file that would hold
// either for ever (or crash it) is ended at a time bound instead. Every
// request (opening included) that runs past `timeLimit()`, or whose worker
// ends, fails; the worker is then killed and reaped at once, and the
// document stays failed. A document may be used from any thread, one
// request at a time. A worker whose document closed soundly is kept, idle,
// for the next document for a while, its libraries loaded.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark {

// Why a document did not open, or why its worker stopped serving it.
enum class PDFFailure : int {
  none = 0,
  // The bundle holds no worker of its own.
  notInstalled,
  // The worker read the file and refused it.
  unreadable,
  // A request ran past the time bound.
  timedOut,
  // The worker ran past its memory bound.
  overMemory,
  // The worker ended, or could not be started, before it answered.
  ended,
  // The worker answered what no sound worker sends: a page count past the
  // reader's bound, or pixels in a memory file that is not sealed or not
  // of the page's size. It is ended: a worker a file took over is not kept.
  badAnswer,
};

class PDFDocument {
 public:
  // Nothing when the worker is not installed, the file cannot be read as a
  // document with at least one page whose tree is sound (see PDFPageTree.h),
  // qpdf and the PDF library count different pages, or opening runs past
  // the time bound; `failure`, when given, then says why.
  static std::unique_ptr<PDFDocument> open(const QByteArray& bytes, PDFFailure* failure = nullptr);
  // The pages of a document that opens; nothing otherwise.
  static std::optional<int> pageCount(const QByteArray& bytes);
  ~PDFDocument();
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  int pageCount() const { return m_pageCount; }

  struct PageSize {
    // The page's crop box within its media box, as the file states them;
    // nothing when it states no box. The PDF library gives such a page a
    // letter size of its own.
    std::optional<QSizeF> declared;
    // The library's size in points, the page's rotation honoured.
    QSizeF points;
  };
  // Page `index` (from 0); nothing when out of range or the worker failed.
  std::optional<PageSize> pageSize(int index) const;
  // The page at `size` pixels on opaque white paper (QImage::Format_RGB32),
  // its pixels the worker's sealed memory file, mapped read-only (the image
  // copies them before any change); null when the bitmap could not be made
  // or the worker failed.
  QImage render(int index, QSize size) const;

  // The worker ran past the bound, ended or answered badly: every further
  // request fails.
  bool failed() const;
  // Why the worker stopped serving; none while it serves.
  PDFFailure failure() const;
  // Whether the worker still serves requests: it ends itself once left idle.
  bool stillOpen() const;

  static std::chrono::milliseconds timeLimit();
  // For tests: a shorter bound, and a program to start in place of the
  // bundle's worker (empty: the bundle's, beside the program and nowhere
  // else).
  static void setTimeLimit(std::chrono::milliseconds limit);
  static void setWorkerProgram(std::string path);

 private:
  PDFDocument(int pid, int socket, int pageCount)
      : m_pid(pid), m_socket(socket), m_pageCount(pageCount) {}
  bool exchange(const void* request, std::size_t requestSize, void* reply,
                std::size_t replySize, int* passed) const;
  void end(PDFFailure why) const;

  mutable std::mutex m_mutex;
  std::string m_program;
  long m_limit = 0;
  mutable int m_pid;
  mutable int m_socket;
  int m_pageCount;
  mutable PDFFailure m_failure = PDFFailure::none;
  mutable std::chrono::steady_clock::time_point m_lastUsed = std::chrono::steady_clock::now();
};

}  // namespace quillmark
