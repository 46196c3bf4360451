/*
 * Helpers that let synchronous tests drive the journal's coroutine tasks and then inspect the
 * folder it wrote. A task is wrapped, run on the test loop under a time limit, and its value or
 * error is handed back to the caller as if it were a plain call. The failure macro builds on that
 * by matching the rethrown error's code and message. The remaining functions make sample images,
 * documents and receipts, or read and write files without going through the journal.
 */
#pragma once

#include "app/automation/workspace/AutomationJournal.h"
#include "platform/coding/Json.h"
#include "platform/coding/Uuid.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

namespace quillmark::test {

// Ends the process when a wait on the journal's executor hangs, instead of
// letting the test time out silently.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    m_thread = std::thread([this, limit] {
      std::unique_lock lock(m_mutex);
      // With a predicate, wait_for returns the flag's value at the deadline, so a spurious wake or
      // a finish right at the limit does not abort.
      if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
        std::fprintf(stderr, "A journal operation did not finish in time.\n");
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      // The flag changes under the mutex so that the waiting thread cannot miss it between its
      // check and its sleep. The lock must be released before the join, or that thread could never
      // reacquire it and end.
      std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// Runs the task to its end on the test loop; its error is rethrown here.
template <typename T>
T awaitTask(TestLoop& loop, Task<T> task) {
  Watchdog watchdog(std::chrono::seconds(60));
  std::exception_ptr error;
  bool done = false;
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  // An optional cannot hold void, so a bool takes its place. For other types it avoids needing a
  // default constructor.
  std::optional<Stored> value;
  startTask([&]() -> Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        value = true;
      } else {
        value = co_await std::move(task);
      }
    } catch (...) {
      // The error is kept until the loop is idle and then rethrown on the caller's own stack,
      // where the test's catch blocks can see it.
      error = std::current_exception();
    }
    done = true;
  });
  loop.runUntilIdle();
  EXPECT_TRUE(done);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

inline QImage solidImage(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Both ids are random on each call, so two documents with the same source hash still have separate
// identities.
inline AutomationStoredDocument storedDocument(const std::string& sourceHash,
                                               std::optional<std::int64_t> sequence = 1) {
  AutomationStoredDocument document;
  document.sourceHash = sourceHash;
  document.sequence = sequence;
  document.archive.id = Uuid::random();
  document.incarnation = Uuid::random();
  document.modified = Date{100};
  return document;
}

// Receipts made here differ only in key, creation time and grant; the other fields are fixed.
inline AutomationReceipt receipt(std::string key, double created,
                                 std::optional<Uuid> grant = std::nullopt) {
  return AutomationReceipt{std::move(key),
                           std::string(64, 'a'),
                           "export_document",
                           Date{created},
                           AutomationValue(AutomationValue::Object{{"path", "/tmp/a.png"}}),
                           grant};
}

// Directory order is unspecified, so a set makes the result comparable with a literal. Dot files
// and sub-folders are listed as well.
inline std::set<std::string> folderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A missing file also reads as an empty string, so a test for an empty record has to check the
// name separately.
inline std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Other exception types are not caught and fail the test by escaping. The do/while wrapper makes
// the macro act as one statement.
#define EXPECT_AUTOMATION_FAILURE(statement, expectedCode, expectedMessage) \
  do {                                                                      \
    try {                                                                   \
      statement;                                                            \
      ADD_FAILURE() << "no failure from " #statement;                       \
    } catch (const ::quillmark::AutomationFailure& failure) {               \
      EXPECT_EQ(failure.code, expectedCode);                                \
      EXPECT_EQ(failure.message, std::string(expectedMessage));             \
    }                                                                       \
  } while (false)

}  // namespace quillmark::test
