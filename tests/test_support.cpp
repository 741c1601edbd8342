#include "tests/test_support.h"

#include <sys/stat.h>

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
