#pragma once

// A PDF document read and drawn by a worker process of its own: qpdf reads
// the page tree and Qt's PDF library counts and draws the pages there, so
// that neither is loaded into the program, and a file that would hold
// either for ever, crash it or fill the machine's memory is ended at a
// bound instead. The worker runs under a memory bound of its own; an open
// and the first page drawn after it share one time bound, each later
// request has its own. A request past its bound, or whose worker ends or
// answers otherwise, fails; the worker is then killed and reaped at once,
// and the document stays failed. A worker that ended while idle (killed
// from outside) is replaced by the next request. Workers that end
// themselves are reaped as they end. A document may be used from any
// thread, one request at a time. A worker whose document closed soundly is
// kept, idle, for the next document for a while, its libraries loaded,
// unless it grew past what a small document needs: it would keep what a
// heavy page took.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <chrono>
#include <cstdint>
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
  using Clock = std::chrono::steady_clock;

  // Nothing when the worker is not installed, the file cannot be read as a
  // document with at least one page whose tree is sound (see PDFPageTree.h),
  // qpdf and the PDF library count different pages, or opening runs past
  // its bound; `failure`, when given, then says why. The open ends at
  // `deadline` (none: the time bound from now), which the first page's
  // requests may share.
  static std::unique_ptr<PDFDocument> open(
      const QByteArray& bytes, PDFFailure* failure = nullptr,
      std::optional<Clock::time_point> deadline = std::nullopt);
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
  // Each request ends at `deadline`, or the time bound from its start.
  std::optional<PageSize> pageSize(int index,
                                   std::optional<Clock::time_point> deadline = std::nullopt) const;
  // The page at `size` pixels on opaque white paper (QImage::Format_RGB32),
  // its pixels the worker's sealed memory file, mapped read-only (the image
  // copies them before any change); null when the bitmap could not be made
  // or the worker failed.
  QImage render(int index, QSize size,
                std::optional<Clock::time_point> deadline = std::nullopt) const;

  // The worker ran past the bound, ended during a request or answered
  // badly: every further request fails.
  bool failed() const;
  // Why the worker stopped serving; none while it serves.
  PDFFailure failure() const;

  static std::chrono::milliseconds timeLimit();
  // The worker's memory bound, in bytes.
  static std::int64_t memoryLimit();
  // The most a worker may have held resident, in bytes, to be kept for the
  // next document.
  static std::int64_t keptResidentLimit();
  // For tests: a shorter bound, and a program to start in place of the
  // bundle's worker (empty: the bundle's, beside the program and nowhere
  // else).
  static void setTimeLimit(std::chrono::milliseconds limit);
  static void setWorkerProgram(std::string path);

 public:
  // A worker process and its socket (defined with the document).
  struct Worker;

 private:
  PDFDocument(QByteArray bytes, std::unique_ptr<Worker> worker, int pageCount);
  bool exchange(const void* request, std::size_t requestSize, void* reply, std::size_t replySize,
                int* passed, std::optional<Clock::time_point> deadline) const;
  void end(PDFFailure why) const;

  mutable std::mutex m_mutex;
  // Kept (shared, not copied) so that a worker that ended while idle can be
  // replaced.
  QByteArray m_bytes;
  mutable std::unique_ptr<Worker> m_worker;
  int m_pageCount;
  mutable PDFFailure m_failure = PDFFailure::none;
};

}  // namespace quillmark
