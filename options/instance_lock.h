#pragma once
// The single-instance guard's lock: a lock file that the first process of the
// program holds until it ends. Every start, in either mode, takes or tests
// the same lock.

#include <string>

namespace options {

// Where the lock and the dialog's socket live: $XDG_RUNTIME_DIR when set,
// else the user's configuration folder of this system.
std::string instanceDirectory();

class InstanceLock {
 public:
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Another process holds the lock; this one does not.
  bool anotherRunning() const { return another_; }

 private:
  int fd_ = -1;
  bool another_ = false;
};

}  // namespace options
