// A tiny FUSE filesystem for the tests, spoken to the kernel directly over
// /dev/fuse (no libfuse): it shows the PNG it is given under two names,
// "stalled.png", whose reads are never answered (as a hung network mount's),
// and "slow.png", whose bytes come in small pieces with a pause before each.
//
//   stalling_filesystem MOUNTPOINT SOURCE.png MILLISECONDS_PER_PIECE
//
// Prints "ready" on standard output once mounted, then serves until standard
// input closes or a SIGTERM comes; it then unmounts (lazily, so that readers
// still stuck are let go when the connection closes with the process).

#include <linux/fuse.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t rootNode = FUSE_ROOT_ID;
constexpr std::uint64_t stalledNode = 2;
constexpr std::uint64_t slowNode = 3;
// Each answer to a read of the slow file carries at most this much.
constexpr std::size_t slowPiece = 16 * 1024;

volatile std::sig_atomic_t ending = 0;

extern "C" void endOnSignal(int) {
  ending = 1;
}

struct Filesystem {
  int device = -1;
  std::vector<char> contents;
  std::chrono::milliseconds pause{0};

  void reply(const fuse_in_header& request, int error, const void* body = nullptr,
             std::size_t size = 0) {
    fuse_out_header header{};
    header.len = std::uint32_t(sizeof header + (error == 0 ? size : 0));
    header.error = -error;
    header.unique = request.unique;
    std::vector<char> message(header.len);
    std::memcpy(message.data(), &header, sizeof header);
    if (error == 0 && size > 0) std::memcpy(message.data() + sizeof header, body, size);
    // A request the kernel gave up on (an interrupted reader) answers ENOENT.
    [[maybe_unused]] const ssize_t written = ::write(device, message.data(), message.size());
  }

  fuse_attr attributes(std::uint64_t node) const {
    fuse_attr attr{};
    attr.ino = node;
    if (node == rootNode) {
      attr.mode = S_IFDIR | 0755;
      attr.nlink = 2;
    } else {
      attr.mode = S_IFREG | 0644;
      attr.nlink = 1;
      attr.size = contents.size();
      attr.blocks = (contents.size() + 511) / 512;
    }
    attr.blksize = 4096;
    return attr;
  }

  void answerAttributes(const fuse_in_header& request) {
    if (request.nodeid != rootNode && request.nodeid != stalledNode && request.nodeid != slowNode) {
      reply(request, ENOENT);
      return;
    }
    fuse_attr_out out{};
    out.attr = attributes(request.nodeid);
    reply(request, 0, &out, sizeof out);
  }

  void answerLookup(const fuse_in_header& request, const char* name) {
    std::uint64_t node = 0;
    if (request.nodeid == rootNode && std::strcmp(name, "stalled.png") == 0) node = stalledNode;
    if (request.nodeid == rootNode && std::strcmp(name, "slow.png") == 0) node = slowNode;
    if (node == 0) {
      reply(request, ENOENT);
      return;
    }
    fuse_entry_out out{};
    out.nodeid = node;
    out.attr = attributes(node);
    reply(request, 0, &out, sizeof out);
  }

  void answerRead(const fuse_in_header& request, const fuse_read_in& read) {
    // The stalled file's reads are taken and never answered.
    if (request.nodeid == stalledNode) return;
    std::size_t size = 0;
    if (read.offset < contents.size())
      size = std::min<std::size_t>({read.size, slowPiece, contents.size() - read.offset});
    std::this_thread::sleep_for(pause);
    reply(request, 0, contents.data() + read.offset, size);
  }

  void serve(const std::vector<char>& buffer, std::size_t length) {
    fuse_in_header request{};
    std::memcpy(&request, buffer.data(), sizeof request);
    const char* body = buffer.data() + sizeof request;
    (void)length;
    switch (request.opcode) {
      case FUSE_INIT: {
        fuse_init_in in{};
        std::memcpy(&in, body,
                    sizeof in < length - sizeof request ? sizeof in : length - sizeof request);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_write = 64 * 1024;
        out.max_background = 16;
        out.congestion_threshold = 12;
        reply(request, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR:
        answerAttributes(request);
        break;
      case FUSE_LOOKUP:
        answerLookup(request, body);
        break;
      case FUSE_OPEN: {
        fuse_open_out out{};
        // Every read comes here, past the page cache, so that the slow
        // file stays slow and the stalled one is asked each time.
        out.open_flags = FOPEN_DIRECT_IO;
        reply(request, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        reply(request, 0, &out, sizeof out);
        break;
      }
      case FUSE_READ: {
        fuse_read_in in{};
        std::memcpy(&in, body, sizeof in);
        answerRead(request, in);
        break;
      }
      case FUSE_READDIR:
        reply(request, 0);
        break;
      case FUSE_GETXATTR:
      case FUSE_LISTXATTR:
        reply(request, ENODATA);
        break;
      case FUSE_FLUSH:
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_ACCESS:
        reply(request, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        // None is answered; a hung server ignores interruptions too.
        break;
      default:
        reply(request, ENOSYS);
        break;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT SOURCE MILLISECONDS\n", argv[0]);
    return 2;
  }
  Filesystem filesystem;
  {
    std::ifstream source(argv[2], std::ios::binary);
    filesystem.contents.assign(std::istreambuf_iterator<char>(source), {});
  }
  filesystem.pause = std::chrono::milliseconds(std::atol(argv[3]));
  filesystem.device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (filesystem.device < 0) {
    std::perror("/dev/fuse");
    return 3;
  }
  const std::string options = "fd=" + std::to_string(filesystem.device) +
                              ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                              ",group_id=" + std::to_string(::getgid()) + ",allow_other";
  if (::mount("stalling", argv[1], "fuse.stalling", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    std::perror("mount");
    return 4;
  }
  struct sigaction action {};
  action.sa_handler = endOnSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::puts("ready");
  std::fflush(stdout);

  std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 128 * 1024);
  while (!ending) {
    pollfd watched[2] = {{filesystem.device, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      char byte;
      if (::read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    if ((watched[0].revents & POLLIN) == 0) {
      if (watched[0].revents != 0) break;
      continue;
    }
    const ssize_t got = ::read(filesystem.device, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR || errno == ENOENT || errno == EAGAIN) continue;
      break;  // ENODEV: unmounted
    }
    if (std::size_t(got) >= sizeof(fuse_in_header)) filesystem.serve(buffer, std::size_t(got));
  }
  ::umount2(argv[1], MNT_DETACH);
  return 0;
}
