#pragma once
// Shared test helpers: a private registry and temp folder per test, and a
// recorder for message boxes.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

// An ACL as the kernel keeps it in system.posix_acl_access or _default:
// entries of tag, permissions, id.
std::string aclOf(const std::vector<std::array<std::uint32_t, 3>>& entries);
// Runs `check` in a child in a mount namespace of its own where /proc is
// gone; the child ends with check's status. Answers that status, or nothing
// where no such namespace may be made.
std::optional<int> statusWithoutProc(const std::function<int()>& check);

constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20, kNone = ~0u;

// Points XDG_CONFIG_HOME and TMPDIR at a fresh folder for the test's life and
// reopens the registry there.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::string& root() const { return root_; }
  // Moves the (still empty) sandbox to a folder that other users can reach,
  // for tests that act as another user: TMPDIR may be a private folder.
  // Its root is then open to every user (0755).
  void shareWithOtherUsers();
  std::string tempDir() const { return root_ + "/tmp/"; }

 private:
  void makeRoot(const std::string& base);

  std::string root_;
  std::string oldXdg_, oldTmp_;
  bool hadXdg_, hadTmp_;
};

// Records every message box while it lives.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<platform::MessageBoxCall>& boxes() const { return boxes_; }
  std::vector<std::string> texts() const;

 private:
  std::vector<platform::MessageBoxCall> boxes_;
  platform::MessageBoxSink previous_;
};

// Another process holding a lock on the settings database until release()
// (or its end): it runs `sql` on a connection of its own, such as
// "BEGIN IMMEDIATE; UPDATE ...", commits when released, and ends.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& sql);
  ~ForeignLock();
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  bool held() const { return held_; }
  void release();

 private:
  int pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Every row of the settings database, one line each in table and row order,
// as `sqlite3 .dump` lists them: equal dumps mean an unchanged store.
std::string storeDump();
// The rows of `after` that `before` lacks ("+ ") and the other way round
// ("- "): empty when the two dumps are equal.
std::string dumpChanges(const std::string& before, const std::string& after);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The process's address space in use (VmSize), in KB; -1 when unknown.
long addressSpaceKilobytes();

// While it lives, a thread points the symbolic link `link` at `first` and
// `second` in turn, as fast as it can, each change made at once (rename).
class LinkSwapper {
 public:
  LinkSwapper(std::string link, std::string first, std::string second);
  ~LinkSwapper();
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;

 private:
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

}  // namespace testing_support
