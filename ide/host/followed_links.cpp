#include "ide/host/followed_links.h"

#include <limits.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "platform/quoted_name.h"

namespace idehost {
namespace {

// The parts of a path, in order.
std::deque<std::string> partsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder) {
  std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Whether a link with status `link` in a folder with status `folder` may be
// followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

std::string refusedLink(const std::string& path, struct stat* end, bool* found) {
  if (found) *found = false;
  // `at` is a folder reached without a link: ".." after it is its parent.
  std::string at = "/";
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(PATH_MAX);
    if (!::getcwd(cwd.data(), cwd.size())) return {};
    at = cwd.data();
  }
  std::deque<std::string> rest = partsOf(path);
  int links = 0;
  while (!rest.empty()) {
    std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at = parentOf(at);
      continue;
    }
    std::string next = joined(at, part);
    struct stat st {};
    // What is not there is for the open to name.
    if (::lstat(next.c_str(), &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    struct stat folder {};
    if (::lstat(at.c_str(), &folder) != 0) return {};
    if (!mayFollow(st, folder))
      return platform::quotedName(next) + " is a link of another user (uid " + std::to_string(st.st_uid) +
             ") in " + platform::quotedName(at) +
             ", a folder every user may write; it is followed only when it belongs to you or to the folder's owner";
    // The system gives up on a loop; so does the open that follows.
    if (++links > 40) return {};
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
    if (n < 0) return {};
    std::string to(target.data(), static_cast<std::size_t>(n));
    if (!to.empty() && to[0] == '/') at = "/";
    std::deque<std::string> inner = partsOf(to);
    rest.insert(rest.begin(), inner.begin(), inner.end());
  }
  if (end && ::lstat(at.c_str(), end) == 0 && found) *found = true;
  return {};
}

}  // namespace idehost
