/*
 * Scans a folder for a name, ignoring case; an empty folder name means the current one.
 */
#include "platform/name_any_case.h"

#include <dirent.h>
#include <strings.h>

namespace platform {

std::string nameAnyCase(const std::string& folder, const std::string& name) {
  std::string found;
  if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
      // An exact match replaces an earlier inexact one, so the folder's order matters only without
      // it.
      if (found.empty() || name == e->d_name) found = e->d_name;
      if (name == e->d_name) break;
    }
    ::closedir(d);
  }
  return found;
}

}  // namespace platform
