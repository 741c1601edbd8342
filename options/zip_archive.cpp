/*
 * Packs the given files into a fresh ZIP archive held in memory and only then writes it to disk,
 * so a failure while packing creates no file at the target path. Each input is read whole, copied
 * into a block that libzip takes over, and added under its bare file name. Closing the archive
 * does the compression into the buffer source, whose bytes are then read back and written to a
 * newly created file. Errors in these steps go through one function that throws with the archive's
 * path in the message.
 */
#include "options/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/regular_file.h"

namespace options {
namespace {

[[noreturn]] void fail(const std::string& archivePath, const std::string& reason) {
  throw std::runtime_error("Unable to write the archive " + archivePath + ": " + reason);
}

// The bytes of a regular file, or the archive's failure naming it.
std::string readRegularFile(const std::string& archivePath, const std::string& path) {
  std::string reason;
  int fd = platform::openRegularFile(path, reason);
  if (fd < 0) fail(archivePath, "cannot read " + path + ": " + reason);
  int error = 0;
  std::string data;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) data.append(buffer, static_cast<std::size_t>(n));
  // Saved before close, which may overwrite errno.
  if (n < 0) error = errno;
  ::close(fd);
  if (error != 0) fail(archivePath, "cannot read " + path + ": " + std::strerror(error));
  return data;
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

int ZipArchiveWriter::addFiles(const std::string& archivePath, const std::vector<std::string>& files, int level) {
  zip_error_t error;
  zip_error_init(&error);
  // A new archive every time, built in a buffer source that owns its bytes.
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 1, &error));
  if (!buffer) fail(archivePath, zip_error_strerror(&error));
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail(archivePath, reason);
  }
  zip_source_keep(buffer.get());  // the archive's close gives it back up; its bytes are read after
  // Drops the unfinished archive on every early exit. It holds a reference to the pointer, so
  // setting that to null turns it off, and being declared after the buffer it runs before the
  // buffer is released.
  struct Discard {
    zip_t*& archive;
    ~Discard() {
      if (archive) zip_discard(archive);
    }
  } discard{archive};

  int added = 0;
  for (const auto& file : files) {
    std::string bytes = readRegularFile(archivePath, file);
    // malloc(0) may return null, which would look like lack of memory for an empty file. It must
    // be malloc because libzip releases the block with free.
    void* data = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!data) fail(archivePath, std::strerror(ENOMEM));
    std::memcpy(data, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(archive, data, bytes.size(), 1);
    if (!source) {
      // Ownership moves only on success: until the source exists the block is still ours, and
      // until zip_file_add succeeds the source is.
      std::free(data);
      fail(archivePath, zip_strerror(archive));
    }
    // Folders are dropped, so "a/log.txt" and "b/log.txt" both become "log.txt"; the second add
    // then fails the whole call, as no overwrite flag is given.
    zip_int64_t index = zip_file_add(archive, baseName(file).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(archivePath, "cannot add " + file + ": " + zip_strerror(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(level));
    ++added;
  }
  // With no files the archive is discarded and nothing is created on disk.
  if (added == 0) return 0;
  if (zip_close(archive) != 0) fail(archivePath, zip_strerror(archive));
  archive = nullptr;

  // The finished archive's bytes, out of the buffer source.
  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
    fail(archivePath, "the archive could not be read back");
  out.resize(static_cast<std::size_t>(st.size));
  zip_int64_t got = out.empty() ? 0 : zip_source_read(buffer.get(), out.data(), out.size());
  zip_source_close(buffer.get());
  if (got != static_cast<zip_int64_t>(out.size())) fail(archivePath, "the archive could not be read back");

  // O_EXCL makes an existing name an error, so the unlink below can only follow a file created by
  // this call.
  int fd = ::open(archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail(archivePath, std::strerror(errno));
  std::size_t done = 0;
  int writeError = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is reported as EIO instead of looping forever.
    if (n <= 0) {
      writeError = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing can report a delayed write error; an earlier error is kept, as it came first.
  if (::close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) {
    ::unlink(archivePath.c_str());
    fail(archivePath, std::strerror(writeError));
  }
  return added;
}

}  // namespace options
