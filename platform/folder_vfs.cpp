#include "platform/folder_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace platform {
namespace {

const char* const kFolderVfs = "quillomate-folder";
sqlite3_vfs gFolderVfsTable{};
sqlite3_vfs* gSystemVfs = nullptr;

int nameAsGiven(sqlite3_vfs*, const char* name, int size, char* out) {
  if (name[0] != '/') return gSystemVfs->xFullPathname(gSystemVfs, name, size, out);
  std::size_t length = std::strlen(name);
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
  gSystemVfs = system;
  if (sqlite3_vfs_register(&gFolderVfsTable, 0) == SQLITE_OK) return kFolderVfs;
  gSystemVfs = nullptr;
  return nullptr;
}

}  // namespace platform
