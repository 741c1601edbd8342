#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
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

int makeFolders(const std::string& folder, std::string& failed) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      std::string part = folder.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        failed = part;
        return errno;
      }
    }
  }
  return 0;
}

std::string notPrivate(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  const std::string named = "the folder " + quotedName(folder);
  if (!S_ISDIR(st.st_mode)) return named + " is not a folder";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return named + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return named + " may be written by other users (mode " + mode + ")";
  }
  // Whoever may rename an entry of a folder above could put another folder
  // in this one's place: another user's folder, or one that every user may
  // write without the sticky bit.
  for (std::size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0;
       slash = folder.rfind('/', slash - 1)) {
    std::string above = folder.substr(0, slash);
    if (::stat(above.c_str(), &st) != 0) continue;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
      return named + " lies in " + quotedName(above) + ", which belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
      return named + " lies in " + quotedName(above) + ", which every user may write";
  }
  return {};
}

std::string makePrivateFolder(const std::string& folder) {
  std::string failed;
  if (int err = makeFolders(folder, failed))
    return "cannot make the folder " + quotedName(failed) + " (" + std::strerror(err) + ")";
  return notPrivate(folder);
}

}  // namespace platform
