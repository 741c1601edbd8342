/*
 * Gives tests a private environment and ways to disturb or observe it. A sandbox redirects two
 * environment variables to a fresh folder, reopens the registry after each redirect and puts the
 * variables back at its end. The lock helper and the store dump open the database at the path the
 * registry reports, so they act on whichever sandbox is current. Helpers that change state undo it
 * in their destructors, so scope sets how long a change lasts.
 */
#include "tests/test_support.h"

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry.h"

namespace testing_support {

std::optional<int> statusWithoutProc(const std::function<int()>& check) {
  constexpr int kNoNamespace = 77;
  pid_t pid = ::fork();
  // The mounts are made private before /proc is detached; otherwise the unmount could propagate to
  // the parent's namespace. Status 77 is reserved for a failed setup, so a check must not return
  // it.
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0)
      ::_exit(kNoNamespace);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return std::nullopt;
  // A child killed by a signal is reported as a shell would: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string aclOf(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  const std::uint32_t version = 2;
  // The 4-byte version header comes first, then 8 bytes per entry in host byte order: 2 for the
  // tag, 2 for the permissions, 4 for the id. Three entries give 4 + 3 * 8 = 28 bytes.
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  for (const auto& [tag, perm, id] : entries) {
    std::uint16_t t = static_cast<std::uint16_t>(tag), p = static_cast<std::uint16_t>(perm);
    acl.append(reinterpret_cast<const char*>(&t), 2).append(reinterpret_cast<const char*>(&p), 2);
    acl.append(reinterpret_cast<const char*>(&id), 4);
  }
  return acl;
}

Sandbox::Sandbox() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* tmp = std::getenv("TMPDIR");
  // The flags tell an unset variable from an empty one, so the destructor knows whether to set or
  // unset it.
  hadXdg_ = xdg != nullptr;
  hadTmp_ = tmp != nullptr;
  if (xdg) oldXdg_ = xdg;
  if (tmp) oldTmp_ = tmp;
  // temp_directory_path() consults TMPDIR, so it must run before makeRoot() overwrites that
  // variable.
  makeRoot(std::filesystem::temp_directory_path().string());
}

void Sandbox::makeRoot(const std::string& base) {
  // A TMPDIR with a trailing slash must not give paths with two.
  std::string pattern = (std::filesystem::path(base).lexically_normal() / "qm-test-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  root_ = ::mkdtemp(buf.data());
  std::filesystem::create_directories(root_ + "/config");
  std::filesystem::create_directories(root_ + "/tmp");
  ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  platform::registry::reopen();
}

void Sandbox::shareWithOtherUsers() {
  // A folder every user can pass through: each folder on its path lets
  // others search it.
  auto reachable = [](const std::string& folder) {
    std::filesystem::path p = std::filesystem::absolute(folder);
    for (; !p.empty(); p = p.parent_path()) {
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
      // The parent of the root is the root itself, so without this break the walk would never end.
      if (p == p.root_path()) break;
    }
    return true;
  };
  std::string base;
  // The first reachable candidate wins, starting with the original TMPDIR, since the current one
  // points into the sandbox. If none qualifies, the sandbox stays where it is.
  for (std::string candidate : {hadTmp_ && !oldTmp_.empty() ? oldTmp_ : std::string("/tmp"), std::string("/tmp"),
                                std::string("/var/tmp"), std::string("/dev/shm")})
    if (base.empty() && reachable(candidate)) base = candidate;
  if (base.empty()) return;
  std::string old = root_;
  platform::registry::reopen();  // let go of the old database first
  // This overwrites root_, hence the saved copy. mkdtemp() creates the folder for its owner only,
  // so its mode is widened afterwards.
  makeRoot(base);
  ::chmod(root_.c_str(), 0755);
  std::error_code ec;
  std::filesystem::remove_all(old, ec);
}

Sandbox::~Sandbox() {
  platform::registry::reopen();
  if (hadXdg_) ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1); else ::unsetenv("TMPDIR");
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

BoxRecorder::BoxRecorder() {
  // The sink captures this, so the recorder must stay at one address while installed. Each box is
  // answered with IDOK.
  previous_ = platform::setMessageBoxSink([this](const platform::MessageBoxCall& call) {
    boxes_.push_back(call);
    return static_cast<int>(platform::IDOK);
  });
}

// Puts back the sink found at construction, so nested recorders must end in reverse order.
BoxRecorder::~BoxRecorder() { platform::setMessageBoxSink(std::move(previous_)); }

std::vector<std::string> BoxRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& b : boxes_) out.push_back(b.text);
  return out;
}

// Two pipes order the processes: the child reports on ready once its SQL has run, then waits on
// go. The constructor blocks until that report, so held() is settled when it returns. If a pipe
// can't be made, release_ stays -1 and release() does nothing.
ForeignLock::ForeignLock(const std::string& sql) {
  int ready[2], go[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(go) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    sqlite3* handle = nullptr;
    bool ok = sqlite3_open(platform::registry::databasePath().c_str(), &handle) == SQLITE_OK &&
              sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    char c = ok ? '1' : '0';
    if (::write(ready[1], &c, 1) != 1 || !ok) ::_exit(1);
    // No byte is ever sent: the read returns 0 when the parent closes its write end. That works
    // only because the child closed its own copy of that end first.
    if (::read(go[0], &c, 1) < 0) ::_exit(1);
    bool committed = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    ::_exit(committed ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  release_ = go[1];
  char c = 0;
  // With the parent's copy of the write end closed, a child that dies early gives end of file here
  // instead of a hang, and held_ stays false.
  held_ = ::read(ready[0], &c, 1) == 1 && c == '1';
  ::close(ready[0]);
}

ForeignLock::~ForeignLock() { release(); }

void ForeignLock::release() {
  // Makes a second call harmless, as when the destructor follows an explicit release.
  if (release_ < 0) return;
  ::close(release_);
  release_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Having waited for the child, the caller knows the commit is over. A child whose SQL failed
  // exits with 1 and so fails the test here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the locking process failed";
}

std::string storeDump() {
  std::string out;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(platform::registry::databasePath().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    sqlite3_close(handle);
    return "no database";
  }
  for (const char* table : {"reg_keys", "reg_values", "sqlite_sequence"}) {
    std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
      // A table that can't be read adds its error text to the dump, and the others are still
      // listed.
      out += std::string(table) + ": " + sqlite3_errmsg(handle) + "\n";
      continue;
    }
    while (sqlite3_step(rows) == SQLITE_ROW) {
      out += table;
      for (int c = 0; c < sqlite3_column_count(rows); ++c) {
        // The pointer is null for NULL and for zero-length values, hence the empty string below.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows, c));
        out += " | " + std::to_string(sqlite3_column_type(rows, c)) + ":" +
               std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, c)));
      }
      out += "\n";
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(handle);
  return out;
}

std::string dumpChanges(const std::string& before, const std::string& after) {
  auto rows = [](const std::string& dump) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  std::vector<std::string> a = rows(before), b = rows(after);
  std::string out;
  // Rows are matched by content, not position: from rows x, y to rows y, z the result is "- x" and
  // "+ z".
  for (const auto& r : a)
    if (std::find(b.begin(), b.end(), r) == b.end()) out += "- " + r + "\n";
  for (const auto& r : b)
    if (std::find(a.begin(), a.end(), r) == a.end()) out += "+ " + r + "\n";
  // Keeps differing row lists from giving an empty answer when neither has a row the other lacks.
  if (out.empty() && a != b) out = "the same rows in another order\n";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty string, not an error.
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

long addressSpaceKilobytes() {
  std::string status = readFile("/proc/self/status");
  auto at = status.find("VmSize:");
  // Skips the 7 characters of "VmSize:"; stol() then passes over the blanks and stops at the unit.
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 7));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

LinkSwapper::LinkSwapper(std::string link, std::string first, std::string second)
    : thread_([this, link = std::move(link), first = std::move(first), second = std::move(second)] {
        const std::string next = link + ".next";
        // The first swap points the link at second. Each new link is built under a side name and
        // renamed over the old one, so a reader never finds the name missing in between.
        for (bool toSecond = true; !done_; toSecond = !toSecond) {
          ::unlink(next.c_str());
          if (::symlink((toSecond ? second : first).c_str(), next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
        }
        ::unlink(next.c_str());
      }) {}

LinkSwapper::~LinkSwapper() {
  // The flag must be set before the join, or the loop would never end.
  done_ = true;
  thread_.join();
}

}  // namespace testing_support
