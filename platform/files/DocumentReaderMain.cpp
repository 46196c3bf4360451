// QuillmarkDocumentReader: reads one document file the user chose, with the
// checks of readDocumentFile, for a program that must not wait on the read
// itself: a file on a mount that never answers leaves this process stuck,
// not the program, whose end it then does not hold either.
//
//   QuillmarkDocumentReader PATH LIMIT
//
// Answers on standard output: the FileErrorCode (0 for none), the errno and
// the byte count of what follows, each a 64-bit integer in this machine's
// order, then the file's bytes, or the failure's message. It first leaves
// its starter (so no one waits to reap it, however long the read takes) and
// every descriptor but the three standard ones.

#include "platform/files/CheckedRead.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= std::size_t(written);
  }
  return true;
}

bool answer(std::int64_t code, std::int64_t error, const char* data, std::size_t size) {
  const std::int64_t header[3] = {code, error, std::int64_t(size)};
  return writeAll(reinterpret_cast<const char*>(header), sizeof header) && writeAll(data, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ::syscall(SYS_close_range, 3u, ~0u, 0u);
  // The starter reaps this process at once; the read goes on in its child.
  const pid_t reader = ::fork();
  if (reader < 0) return 3;
  if (reader > 0) return 0;
  // A starter that stopped listening ends the read at its next write.
  std::signal(SIGPIPE, SIG_DFL);
  char* end = nullptr;
  const long long limit = std::strtoll(argv[2], &end, 10);
  if (!end || *end != '\0' || limit < 0) return 2;
  const auto read = quillmark::readDocumentFile(argv[1], limit);
  if (!read) {
    const std::string& message = read.error().message;
    return answer(std::int64_t(read.error().code), read.error().errorNumber, message.data(),
                  message.size())
               ? 0
               : 1;
  }
  return answer(0, 0, read->constData(), std::size_t(read->size())) ? 0 : 1;
}
