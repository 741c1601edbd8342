#include "options/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "options/app.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"

namespace options {
namespace {

// The bytes of a regular file; nullopt when it cannot be read.
std::optional<std::string> readRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) data.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int fail(const std::string& archivePath, const std::string& reason) {
  platform::messageBox(nullptr, "Unable to write the archive " + archivePath + ": " + reason, applicationTitle(),
                       platform::MB_OK | platform::MB_ICONERROR);
  return 0;
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

int ZipArchiveWriter::addFiles(std::string_view archiveName, const std::vector<std::string>& files, int level) {
  std::string archivePath = platform::tempPath() + std::string(archiveName);

  zip_error_t error;
  zip_error_init(&error);
  // A new archive every time, built in a buffer source that owns its bytes.
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 1, &error));
  if (!buffer) return fail(archivePath, zip_error_strerror(&error));
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(archivePath, reason);
  }
  zip_source_keep(buffer.get());  // the archive's close gives it back up; its bytes are read after

  int added = 0;
  for (const auto& file : files) {
    auto bytes = readRegularFile(file);
    if (!bytes) continue;
    void* data = std::malloc(bytes->empty() ? 1 : bytes->size());
    if (!data) continue;
    std::memcpy(data, bytes->data(), bytes->size());
    zip_source_t* source = zip_source_buffer(archive, data, bytes->size(), 1);
    if (!source) {
      std::free(data);
      continue;
    }
    zip_int64_t index = zip_file_add(archive, baseName(file).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(level));
    ++added;
  }
  if (added == 0) {
    zip_discard(archive);
    return 0;
  }
  if (zip_close(archive) != 0) {
    std::string reason = zip_strerror(archive);
    zip_discard(archive);
    return fail(archivePath, reason);
  }

  // The finished archive's bytes, out of the buffer source.
  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
    return fail(archivePath, "the archive could not be read back");
  out.resize(static_cast<std::size_t>(st.size));
  zip_int64_t got = out.empty() ? 0 : zip_source_read(buffer.get(), out.data(), out.size());
  zip_source_close(buffer.get());
  if (got != static_cast<zip_int64_t>(out.size())) return fail(archivePath, "the archive could not be read back");

  std::FILE* file = platform::createTempFile(archiveName);
  if (!file) return fail(archivePath, std::strerror(errno));
  bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) return fail(archivePath, "the file could not be written");
  return added;
}

}  // namespace options
