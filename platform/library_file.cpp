#include "platform/library_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/modules.h"

namespace platform::modules {

std::string libraryFile(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/' || p.back() == '/') return {};
  auto slash = p.find_last_of('/');
  std::string dir = p.substr(0, slash + 1);
  std::string wanted = fileNameFor(p.substr(slash + 1));
  std::string found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, wanted.c_str()) != 0) continue;
      found = dir + e->d_name;
      if (wanted == e->d_name) break;
    }
    ::closedir(d);
  }
  struct stat st {};
  if (found.empty() || ::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return found;
}

}  // namespace platform::modules
