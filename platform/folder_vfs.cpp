/*
 * Registers a copy of SQLite's default file layer in which only the making of full path names is
 * replaced, and finds out why names through /proc/self/fd fail. The pointer to the system layer
 * serves both as the mark that registration succeeded and as the target for relative names.
 */
#include "platform/folder_vfs.h"

#include <linux/magic.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/quoted_name.h"

namespace platform {
namespace {

const char* const kFolderVfs = "quillomate-folder";
// Static, because SQLite keeps the pointer to a registered table.
sqlite3_vfs gFolderVfsTable{};
sqlite3_vfs* gSystemVfs = nullptr;

int nameAsGiven(sqlite3_vfs*, const char* name, int size, char* out) {
  if (name[0] != '/') return gSystemVfs->xFullPathname(gSystemVfs, name, size, out);
  std::size_t length = std::strlen(name);
  // The closing null must fit too: a name of 10 characters needs a size of at least 11.
  if (length >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

}  // namespace

const char* folderVfs() {
  if (gSystemVfs) return kFolderVfs;
  sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
  if (!system) return nullptr;
  gFolderVfsTable = *system;
  gFolderVfsTable.pNext = nullptr;
  gFolderVfsTable.zName = kFolderVfs;
  gFolderVfsTable.xFullPathname = nameAsGiven;
  // Set before registering, since nameAsGiven needs it; cleared again on failure so that a later
  // call retries.
  gSystemVfs = system;
  if (sqlite3_vfs_register(&gFolderVfsTable, 0) == SQLITE_OK) return kFolderVfs;
  gSystemVfs = nullptr;
  return nullptr;
}

bool reachedThroughProc(int fd) {
  struct stat held {}, reached {};
  // Stays 0 when both calls succeed but the files differ, which tells that case from a failed
  // call.
  errno = 0;
  if (::fstat(fd, &held) != 0 || ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &reached) != 0)
    return false;
  return held.st_dev == reached.st_dev && held.st_ino == reached.st_ino;
}

std::string withoutProc(int fd) {
  if (reachedThroughProc(fd)) return {};
  struct statfs proc {};
  if (::statfs("/proc", &proc) != 0 || proc.f_type != PROC_SUPER_MAGIC)
    return "/proc is not mounted, and the files are opened through /proc/self/fd";
  return {};
}

std::string whyNotReached(const PrivateFolder& folder) {
  if (reachedThroughProc(folder.fd())) return {};
  // Taken now, because withoutProc repeats the check and resets errno.
  const int error = errno;
  if (std::string why = withoutProc(folder.fd()); !why.empty()) return why;
  return quotedName(folder.reach(".")) + " does not lead to the folder " + quotedName(folder.path()) +
         (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string());
}

}  // namespace platform
