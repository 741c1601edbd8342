#include "tests/test_support.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry.h"

namespace testing_support {

Sandbox::Sandbox() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* tmp = std::getenv("TMPDIR");
  hadXdg_ = xdg != nullptr;
  hadTmp_ = tmp != nullptr;
  if (xdg) oldXdg_ = xdg;
  if (tmp) oldTmp_ = tmp;
  std::string base = std::filesystem::temp_directory_path().string() + "/qm-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  root_ = ::mkdtemp(buf.data());
  std::filesystem::create_directories(root_ + "/config");
  std::filesystem::create_directories(root_ + "/tmp");
  ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  platform::registry::reopen();
}

Sandbox::~Sandbox() {
  platform::registry::reopen();
  if (hadXdg_) ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1); else ::unsetenv("TMPDIR");
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

BoxRecorder::BoxRecorder() {
  previous_ = platform::setMessageBoxSink([this](const platform::MessageBoxCall& call) {
    boxes_.push_back(call);
    return static_cast<int>(platform::IDOK);
  });
}

BoxRecorder::~BoxRecorder() { platform::setMessageBoxSink(std::move(previous_)); }

std::vector<std::string> BoxRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& b : boxes_) out.push_back(b.text);
  return out;
}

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
    if (::read(go[0], &c, 1) < 0) ::_exit(1);
    bool committed = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    ::_exit(committed ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  release_ = go[1];
  char c = 0;
  held_ = ::read(ready[0], &c, 1) == 1 && c == '1';
  ::close(ready[0]);
}

ForeignLock::~ForeignLock() { release(); }

void ForeignLock::release() {
  if (release_ < 0) return;
  ::close(release_);
  release_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the locking process failed";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
