/*
 * Turns a library path into the name of an existing file: "/opt/bin\FOO.DLL" gives folder
 * "/opt/bin/" and wanted name "FOO.so", which may find "foo.so".
 */
#include "platform/library_file.h"

#include <sys/stat.h>

#include "platform/modules.h"
#include "platform/name_any_case.h"

namespace platform::modules {

std::string libraryFile(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/' || p.back() == '/') return {};
  auto slash = p.find_last_of('/');
  std::string dir = p.substr(0, slash + 1);
  std::string wanted = fileNameFor(p.substr(slash + 1));
  std::string name = nameAnyCase(dir, wanted);
  std::string found = name.empty() ? std::string() : dir + name;
  struct stat st {};
  // stat follows links, so a link to a regular file counts.
  if (found.empty() || ::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return found;
}

}  // namespace platform::modules
