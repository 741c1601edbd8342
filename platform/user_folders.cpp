#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/quoted_name.h"

namespace platform {
namespace {

// The home folder of the running user's entry in the user database, or why
// there is none.
UserFolder homeOfUser() {
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int err;
  while ((err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  const std::string user = "uid " + std::to_string(uid);
  if (err != 0) return {{}, "the user database cannot be read for " + user + " (" + std::strerror(err) + ")"};
  if (!found) return {{}, "the user database has no entry for " + user};
  std::string home = found->pw_dir ? found->pw_dir : "";
  if (home.empty() || home.front() != '/')
    return {{}, "the user database gives " + user + " no absolute home folder"};
  return {home, {}};
}

// "NAME is not set" or "NAME is "<value>", not an absolute path".
std::string notAbsolute(const char* name, const char* value) {
  if (!value || !*value) return std::string(name) + " is not set";
  std::string quoted = quotedName(value);
  if (quoted == value) quoted = "\"" + quoted + "\"";
  return std::string(name) + " is " + quoted + ", not an absolute path";
}

// An absolute path without the slashes that end it ("/" for the root).
std::string withoutEndSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `below` ("/.config") in the folder `home`, which may be the root.
std::string inHome(const std::string& home, const char* below) {
  std::string base = withoutEndSlashes(home);
  return (base == "/" ? std::string() : base) + below;
}

UserFolder baseFolder(const char* variable, const char* belowHome) {
  const char* own = std::getenv(variable);
  if (own && own[0] == '/') return {withoutEndSlashes(own), {}};
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return {inHome(home, belowHome), {}};
  UserFolder user = homeOfUser();
  if (!user.path.empty()) return {inHome(user.path, belowHome), {}};
  return {{}, notAbsolute(variable, own) + ", " + notAbsolute("HOME", home) + ", and " + user.error};
}

}  // namespace

UserFolder configFolder() { return baseFolder("XDG_CONFIG_HOME", "/.config"); }

UserFolder stateFolder() { return baseFolder("XDG_STATE_HOME", "/.local/state"); }

PrivateFolder PrivateFolder::open(const std::string& path, bool make) {
  return PrivateFolder(walkPath(path, {.file = false, .make = make, .privateFolder = true}));
}

PrivateFolder PrivateFolder::holding(const std::string& path, bool make) {
  return PrivateFolder(walkPath(path, {.file = true, .make = make, .privateFolder = true}));
}

}  // namespace platform
