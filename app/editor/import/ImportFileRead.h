#pragma once

// Reading an imported file within the import's bound. The read itself runs
// in the document reader beside the program (a process of its own), so a
// file whose read never returns (a hung network mount) holds neither the
// import nor the program's end; without that reader it runs on a thread of
// its own, which holds the import no longer than the bound either.

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmark::ImportFileRead {

using Clock = std::chrono::steady_clock;

// readDocumentFile's checks and answers, or timedOut's failure once
// `deadline` has passed. Throws CancellationError when `cancellation` is
// cancelled first.
Expected<QByteArray, FileError> read(const std::filesystem::path& file, std::int64_t limit,
                                     Clock::time_point deadline,
                                     const CancellationToken& cancellation = {});

// The failure of a read that had not ended by its deadline, and the test
// for it.
FileError timedOut(const std::filesystem::path& file);
bool isTimedOut(const FileError& error);

// The reader to start; empty (the default) for the one beside the program.
void setReaderProgram(std::string path);

}  // namespace quillmark::ImportFileRead
