/*
 * Copies a regular file into a newly made one, a buffer at a time. The size is read once after
 * opening and governs the whole copy: a source that shrinks meanwhile is an error, and bytes added
 * later are not copied. Both descriptors sit in Fd holders, so a throw at any step closes them,
 * but a partly written target stays on disk for the caller to remove.
 */
#include "options/qorcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/regular_file.h"

namespace options {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string because(int error) { return std::string(": ") + std::strerror(error); }

// Reads until `want` bytes are in or the file ends; -1 with errno on error.
ssize_t readFully(int fd, char* buffer, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool writeFully(int fd, const char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool CopyFileChunked(const std::string& source, const std::string& target) {
  std::string reason;
  Fd in{platform::openRegularFile(source, reason)};
  if (in.fd < 0) throw std::runtime_error("Cannot open file " + source + ": " + reason);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) throw std::runtime_error("Cannot open file " + source + because(errno));
  auto size = static_cast<std::size_t>(st.st_size);
  // An empty source gives a chunk of 0, which must not reach the divisions below; the target is
  // then created and left empty.
  std::size_t chunk = std::min(size, kCopyChunk);
  std::vector<char> buffer(chunk);

  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) throw std::runtime_error("Cannot create file " + target + because(errno));

  auto copy = [&](std::size_t bytes) {
    ssize_t got = readFully(in.fd, buffer.data(), bytes);
    if (got < 0) throw std::runtime_error("Error reading file " + source + because(errno));
    if (static_cast<std::size_t>(got) != bytes)
      throw std::runtime_error("Error reading file " + source + ": it got shorter while it was copied");
    if (!writeFully(out.fd, buffer.data(), bytes)) throw std::runtime_error("Error writing file " + target + because(errno));
  };
  if (chunk > 0) {
    // A source of 120000 bytes takes two chunks of 50000 and a last one of 20000.
    for (std::size_t i = 0; i < size / chunk; ++i) copy(chunk);
    if (size % chunk != 0) copy(size % chunk);
  }
  int closed = ::close(out.fd);
  // Cleared before the result is tested, so that the destructor does not close the same number
  // again after a failed close.
  out.fd = -1;
  if (closed != 0) throw std::runtime_error("Error writing file " + target + because(errno));
  return true;
}

}  // namespace options
