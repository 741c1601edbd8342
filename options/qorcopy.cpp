#include "options/qorcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/temp_folder.h"

namespace options {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::size_t readFully(int fd, char* buffer, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

bool CopyFileChunked(const std::string& source, std::string_view targetName) {
  std::string target = platform::tempPath() + std::string(targetName);
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error("Cannot open file " + source);
  auto size = static_cast<std::size_t>(st.st_size);
  std::size_t chunk = std::min(size, kCopyChunk);
  std::vector<char> buffer(chunk);

  std::unique_ptr<std::FILE, FileCloser> out(platform::createTempFile(targetName));
  if (!out) throw std::runtime_error("Cannot create file " + target);

  auto copy = [&](std::size_t bytes) {
    if (readFully(in.fd, buffer.data(), bytes) != bytes) throw std::runtime_error("Error reading file " + source);
    if (std::fwrite(buffer.data(), 1, bytes, out.get()) != bytes || std::fflush(out.get()) != 0)
      throw std::runtime_error("Error writing file " + target);
  };
  if (chunk > 0) {
    for (std::size_t i = 0; i < size / chunk; ++i) copy(chunk);
    if (size % chunk != 0) copy(size % chunk);
  }
  if (std::fclose(out.release()) != 0) throw std::runtime_error("Error writing file " + target);
  return true;
}

}  // namespace options

namespace options {
bool isTempFile(const std::string& source, std::string_view targetName) {
  std::string target = platform::tempPath() + std::string(targetName);
  struct stat s {}, t {};
  return ::stat(source.c_str(), &s) == 0 && ::lstat(target.c_str(), &t) == 0 && S_ISREG(t.st_mode) &&
         s.st_dev == t.st_dev && s.st_ino == t.st_ino;
}
}  // namespace options
