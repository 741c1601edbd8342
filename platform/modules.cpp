/*
 * Maps Windows-style module names to shared libraries and wraps the dynamic loader around them.
 * Lookup by name walks the objects already loaded, while loading first resolves the path to an
 * existing file through libraryFile.
 */
#include "platform/modules.h"

#include "platform/library_file.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <cstring>

namespace platform::modules {
namespace {

bool endsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         ::strncasecmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  // Views need not end in a null, so the sizes are compared first and bound the comparison.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view baseName(std::string_view path) {
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct Search {
  std::string wanted;
  std::string found;
};

// Called once per loaded object; returning 1 ends the walk at the first match. Objects without a
// name, such as the main program, are skipped.
int visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  if (equalNoCase(baseName(info->dlpi_name), search->wanted)) {
    search->found = info->dlpi_name;
    return 1;
  }
  return 0;
}

}  // namespace

std::string fileNameFor(std::string_view moduleName) {
  auto sep = moduleName.find_last_of("/\\");
  std::string name(sep == std::string_view::npos ? moduleName : moduleName.substr(sep + 1));
  if (endsWithNoCase(name, ".dll")) return name.substr(0, name.size() - 4) + ".so";
  // Only a name without any dot gets the extension, so "libx.so" stays as it is and "foo.bar" does
  // too.
  if (name.find('.') == std::string::npos) return name + ".so";
  return name;
}

// The handle carries no reference of its own, so the caller must not release it, and it is good
// only while something else keeps the library loaded.
Handle findLoaded(std::string_view moduleName) {
  Search search{fileNameFor(moduleName), {}};
  dl_iterate_phdr(visit, &search);
  if (search.found.empty()) return nullptr;
  // RTLD_NOLOAD only looks the module up; dropping the extra reference at once
  // keeps the count as it was, as a module-handle lookup does.
  Handle handle = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle;
}

Handle load(std::string_view path) {
  std::string file = libraryFile(path);
  if (file.empty()) return nullptr;
  // Each successful load adds a reference, to be paired with one release.
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void release(Handle module) {
  if (module) dlclose(module);
}

void* findExport(Handle module, const char* name) {
  if (!module) return nullptr;
  return dlsym(module, name);
}

std::string pathOf(Handle module) {
  if (!module) return {};
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

}  // namespace platform::modules
