#include "platform/pdf/PDFDocument.h"

#include "tests/platform/log/CapturingSink.h"
#include "tests/platform/pdf/BuiltPDFWorker.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

// A PDF of the given page dictionaries' entries, each page painting a black
// 10-point square at its bottom left.
QByteArray pdfOf(const std::vector<QByteArray>& pages) {
  QByteArray out = "%PDF-1.4\n";
  std::vector<qsizetype> offsets;
  const auto object = [&](const QByteArray& body) {
    offsets.push_back(out.size());
    out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  const QByteArray content = "0 0 0 rg 0 0 10 10 re f";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  QByteArray kids;
  for (std::size_t index = 0; index < pages.size(); ++index)
    kids += QByteArray::number(4 + index) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
  object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
         "\nendstream");
  for (const QByteArray& page : pages)
    object("<< /Type /Page /Parent 2 0 R /Contents 3 0 R " + page + " >>");
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets)
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

TEST(PDFDocument, CountsSizesAndDrawsPagesThroughAWorkerOfItsOwn) {
  const QByteArray pdf =
      pdfOf({"/MediaBox [0 0 200 100]", "/MediaBox [0 0 300 200] /CropBox [0 0 50 40] /Rotate 90"});
  EXPECT_EQ(PDFDocument::pageCount(pdf), 2);
  auto document = PDFDocument::open(pdf);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->pageCount(), 2);
  EXPECT_EQ(test::childProcesses().size(), 1u);
  const auto first = document->pageSize(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->declared, QSizeF(200, 100));
  EXPECT_EQ(first->points, QSizeF(200, 100));
  const auto second = document->pageSize(1);
  ASSERT_TRUE(second);
  // The file's own box, unrotated; the library's, rotated.
  EXPECT_EQ(second->declared, QSizeF(50, 40));
  EXPECT_EQ(second->points, QSizeF(40, 50));
  EXPECT_FALSE(document->pageSize(2));
  EXPECT_FALSE(document->pageSize(-1));
  {
    const QImage page = document->render(0, QSize(400, 200));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(400, 200));
    EXPECT_EQ(page.pixelColor(5, 195), QColor(Qt::black));
    // Opaque white paper where the page has no paint.
    EXPECT_EQ(page.format(), QImage::Format_RGB32);
    EXPECT_EQ(page.pixelColor(200, 100), QColor(Qt::white));
    // The pixels are the worker's memory file, mapped, not a copy sent over.
    EXPECT_TRUE(test::mappedFiles().contains("memfd:page"));
  }
  EXPECT_FALSE(test::mappedFiles().contains("memfd:page"));
  EXPECT_FALSE(document->failed());
  // Closed, its worker waits, warm, for the next document and serves it.
  const std::vector<int> serving = test::childProcesses();
  document.reset();
  EXPECT_EQ(test::childProcesses(), serving);
  const auto next = PDFDocument::open(pdfOf({"/MediaBox [0 0 30 20]"}));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->pageCount(), 1);
  EXPECT_EQ(next->pageSize(0)->declared, QSizeF(30, 20));
  EXPECT_EQ(test::childProcesses(), serving);
}

TEST(PDFDocument, AWorkerThatRefusedAFileIsNotKept) {
  EXPECT_TRUE(PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"})));
  ASSERT_LE(test::childProcesses().size(), 1u);
  EXPECT_FALSE(PDFDocument::open("%PDF-1.4\nnothing else\n"));
  EXPECT_TRUE(test::childProcesses().empty());
}

TEST(PDFDocument, APageWithoutABoxHasNoDeclaredSizeThoughTheLibraryGivesOne) {
  const auto document = PDFDocument::open(pdfOf({""}));
  ASSERT_TRUE(document);
  const auto size = document->pageSize(0);
  ASSERT_TRUE(size);
  EXPECT_FALSE(size->declared);
  EXPECT_FALSE(size->points.isEmpty());
}

bool isChild(int pid) {
  const std::vector<int> children = test::childProcesses();
  return std::find(children.begin(), children.end(), pid) != children.end();
}

// Whether `pid` stops being a child (zombies included) within two seconds.
bool reapedSoon(int pid) {
  for (int tries = 0; tries < 200 && isChild(pid); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !isChild(pid);
}

// Killed while idle, as the out-of-memory killer would: reaped at once
// without a request, and replaced by the next one, which draws.
TEST(PDFDocument, AWorkerKilledWhileIdleIsReapedAndReplacedByTheNextRequest) {
  const auto document = PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"}));
  ASSERT_TRUE(document);
  const std::vector<int> workers = test::childProcesses();
  ASSERT_EQ(workers.size(), 1u);
  ::kill(workers.front(), SIGKILL);
  EXPECT_TRUE(reapedSoon(workers.front()));
  const QImage page = document->render(0, QSize(400, 200));
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.pixelColor(5, 195), QColor(Qt::black));
  EXPECT_FALSE(document->failed());
  EXPECT_EQ(document->pageSize(0)->declared, QSizeF(200, 100));
  const std::vector<int> replaced = test::childProcesses();
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_NE(replaced.front(), workers.front());
}

// A worker parked for the next document that ends (here by a signal from
// outside; on its own once idle) is reaped as it ends, not at the next
// import; the next import starts another.
TEST(PDFDocument, AParkedWorkerThatEndsIsReapedAsItEnds) {
  PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"})).reset();
  const std::vector<int> parked = test::childProcesses();
  ASSERT_EQ(parked.size(), 1u);
  ::kill(parked.front(), SIGTERM);
  EXPECT_TRUE(reapedSoon(parked.front()));
  EXPECT_TRUE(PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"})));
}

// The most `pid` has held resident, in bytes; -1 when it cannot be read.
std::int64_t peakResident(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// A worker that drew a heavy page keeps much of the memory it took: it is
// not kept for the next document, which gets a worker of its own.
TEST(PDFDocument, AWorkerThatGrewPastWhatASmallDocumentNeedsIsNotKept) {
  auto document = PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"}));
  ASSERT_TRUE(document);
  const std::vector<int> serving = test::childProcesses();
  ASSERT_EQ(serving.size(), 1u);
  // Pixels of half the bound: the library's bitmap and its copy on white
  // paper take the worker past it.
  const int side = int(std::sqrt(double(PDFDocument::keptResidentLimit() / 2 / 4)));
  EXPECT_FALSE(document->render(0, QSize(side, side)).isNull());
  EXPECT_GT(peakResident(serving.front()), PDFDocument::keptResidentLimit());
  EXPECT_FALSE(document->failed());
  document.reset();
  // Ended and reaped as its document closed.
  EXPECT_FALSE(isChild(serving.front()));
  const auto next = PDFDocument::open(pdfOf({"/MediaBox [0 0 30 20]"}));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->pageSize(0)->declared, QSizeF(30, 20));
  const std::vector<int> replaced = test::childProcesses();
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_NE(replaced.front(), serving.front());
  EXPECT_LE(peakResident(replaced.front()), PDFDocument::keptResidentLimit());
}

// The bound of each request, shortened for a test.
struct ShortBound {
  const std::chrono::milliseconds limit{3'000};
  const std::chrono::milliseconds before = PDFDocument::timeLimit();
  ShortBound() { PDFDocument::setTimeLimit(limit); }
  ~ShortBound() { PDFDocument::setTimeLimit(before); }
};

// Five files that hold their workers (stood in for by a worker that spins
// for the first five starts, then runs the bundle's own) and a good one
// given while they run: the good one opens and draws in its own time, and
// each held one ends at its own bound, not after the others'.
TEST(PDFDocument, FilesThatHoldTheirWorkersHoldNoOtherFile) {
  const ShortBound bound;
  const std::string folder = test::makeTemporaryFolder("held-workers").string();
  const std::string script = folder + "/worker";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor n in 1 2 3 4 5; do\n  if mkdir '" << folder
        << "/held-'$n 2>/dev/null; then while :; do :; done; fi\ndone\nexec '"
        << test::builtPDFWorker << "' \"$@\"\n";
  }
  ::chmod(script.c_str(), 0755);
  PDFDocument::setWorkerProgram(script);
  const QByteArray pdf = pdfOf({"/MediaBox [0 0 200 100]"});
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  struct Held {
    std::thread thread;
    PDFFailure failure = PDFFailure::none;
    Clock::time_point ended;
  };
  std::vector<Held> held(5);
  for (Held& one : held) {
    one.thread = std::thread([&pdf, &one] {
      const bool opened = bool(PDFDocument::open(pdf, &one.failure));
      EXPECT_FALSE(opened);
      one.ended = Clock::now();
    });
  }
  // All five hold a start of their own (the last one taken is the fifth)
  // before the good file is given, which then gets the bundle's worker.
  for (int tries = 0; tries < 200 && !std::filesystem::exists(folder + "/held-5"); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Clock::time_point given = Clock::now();
  const auto good = PDFDocument::open(pdf);
  ASSERT_TRUE(good);
  EXPECT_FALSE(good->render(0, QSize(400, 200)).isNull());
  const auto goodTook = Clock::now() - given;
  for (Held& one : held) one.thread.join();
  PDFDocument::setWorkerProgram(test::builtPDFWorker);
  const auto ms = [](Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
  };
  std::cout << "good file beside five held | " << ms(goodTook) << " ms\n";
  EXPECT_LT(ms(goodTook), 1'500);
  for (const Held& one : held) {
    std::cout << "held file refused | " << ms(one.ended - start) << " ms\n";
    EXPECT_EQ(one.failure, PDFFailure::timedOut);
    EXPECT_GE(ms(one.ended - start), bound.limit.count() - 100);
    EXPECT_LT(ms(one.ended - start), bound.limit.count() + 1'000);
    EXPECT_GT(one.ended, given + goodTook);
  }
}

TEST(PDFDocument, WhatIsNoDocumentOrHasNoWorkerOpensNothing) {
  PDFFailure failure = PDFFailure::none;
  EXPECT_FALSE(PDFDocument::open({}, &failure));
  EXPECT_EQ(failure, PDFFailure::unreadable);
  EXPECT_FALSE(PDFDocument::open("%PDF-1.4\nnothing else\n", &failure));
  EXPECT_EQ(failure, PDFFailure::unreadable);
  EXPECT_FALSE(PDFDocument::open(pdfOf({})));
  PDFDocument::setWorkerProgram("/nonexistent/QuillmarkPDFWorker");
  EXPECT_FALSE(PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"}), &failure));
  EXPECT_EQ(failure, PDFFailure::ended);
  PDFDocument::setWorkerProgram(test::builtPDFWorker);
  EXPECT_TRUE(PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"}), &failure));
  EXPECT_EQ(failure, PDFFailure::none);
  // Only the worker kept for the next document.
  EXPECT_LE(test::childProcesses().size(), 1u);
}

class PDFWorkerLookup : public test::LoggingTest {};

// A test program lies outside the bundle, as a copied program without its
// worker does: the build's worker is not taken in its place.
TEST_F(PDFWorkerLookup, OnlyTheWorkerBesideTheProgramIsStartedAndAMissingOneIsLogged) {
  PDFDocument::setWorkerProgram({});
  PDFFailure failure = PDFFailure::none;
  const auto document = PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"}), &failure);
  PDFDocument::setWorkerProgram(test::builtPDFWorker);
  EXPECT_FALSE(document);
  EXPECT_EQ(failure, PDFFailure::notInstalled);
  const auto records = sink->records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const LogRecord& record) {
    return record.level == LogLevel::error &&
           record.message.find("QuillmarkPDFWorker is missing") != std::string::npos;
  }));
}

// A worker a hostile file took over answers what it likes; none of it may
// harm the program, and each ends that worker with a failure of its own.
TEST(PDFDocument, WhatAStandInWorkerAnswersIsCheckedBeforeItIsUsed) {
  const struct {
    const char* mode;
    bool opens;
    bool draws;
  } rows[] = {
      {"pages", false, false},
      {"truncates", true, false},
      {"rewrites", true, false},
      {"half", true, false},
      {"line", true, false},
      {"pipe", true, false},
      // Last: a sound worker is kept for the next document.
      {"sound", true, true},
  };
  PDFDocument::setWorkerProgram(QUILLMARK_STAND_IN_PDF_WORKER);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    ::setenv("QUILLMARK_STAND_IN_WORKER", row.mode, 1);
    PDFFailure failure = PDFFailure::none;
    auto document = PDFDocument::open(pdfOf({"/MediaBox [0 0 50 40]"}), &failure);
    EXPECT_EQ(bool(document), row.opens);
    if (!document) {
      EXPECT_EQ(failure, PDFFailure::badAnswer);
      continue;
    }
    EXPECT_EQ(document->pageCount(), 1);
    const QImage page = document->render(0, QSize(100, 80));
    EXPECT_EQ(page.isNull(), !row.draws);
    // The stand-in now shrinks or blackens the file it passed.
    const auto size = document->pageSize(0);
    if (row.draws) {
      ASSERT_FALSE(page.isNull());
      EXPECT_TRUE(size);
      EXPECT_EQ(page.pixelColor(99, 79), QColor(Qt::white));
      // A change goes to a copy: the mapping is read-only.
      QImage changed = page;
      changed.setPixelColor(0, 0, Qt::black);
      EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
      EXPECT_FALSE(document->failed());
    } else {
      EXPECT_FALSE(size);
      EXPECT_TRUE(document->failed());
      EXPECT_EQ(document->failure(), PDFFailure::badAnswer);
    }
    document.reset();
  }
  ::unsetenv("QUILLMARK_STAND_IN_WORKER");
  PDFDocument::setWorkerProgram(test::builtPDFWorker);
  // The stand-ins are ended or parked; the build's worker serves again.
  EXPECT_TRUE(PDFDocument::open(pdfOf({"/MediaBox [0 0 200 100]"})));
  EXPECT_LE(test::childProcesses().size(), 1u);
}

}  // namespace
}  // namespace quillmark
