#pragma once
// The single-instance guard's lock: a lock file beside the settings database
// that the first process of the program holds until it ends. Every start, in
// either mode, takes or tests the same lock, so one settings store has one
// options dialog, whatever the environment of each start.

#include <string>

namespace options {

// The folder of the settings database, where the lock and the dialog's
// socket live; made (mode 0700) when missing. Empty when there is none, or
// when another user may change it (see platform/user_folders.h), with why.
// The folder is kept open as it was checked: an InstanceLock of a file in it
// opens the file there, whatever is renamed or relinked meanwhile.
std::string instanceDirectory(std::string* why = nullptr);

// A new descriptor (O_PATH) of `folder`: the one instanceDirectory() checked
// when it is that folder, else the folder opened by its name. -1 with errno
// set when it cannot be had.
int openInstanceFolder(const std::string& folder);

class InstanceLock {
 public:
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Another process holds the lock; this one does not.
  bool anotherRunning() const { return another_; }
  // This process holds the lock.
  bool held() const { return held_; }
  // Tries again to take a lock that another process held; true once held.
  bool retake();
  // The holder's note for later starts, in the lock file: what it is, and
  // whether it can be reached ("dialog", "report", "dialog not listening").
  // Taking the lock clears the last holder's note.
  void record(const std::string& note);
  // The note of the process that holds the lock; empty while it has written
  // none, and where the holder could not write it (a lock file it may only
  // read, whose old note it may keep).
  std::string holderNote() const;
  // Why no lock could be had at all, naming the file; empty when the lock
  // is held or another holds it, and when the folder takes no new file and
  // has no lock file (a store this user cannot change).
  const std::string& problem() const { return problem_; }

 private:
  void take();
  int fd_ = -1;
  bool another_ = false;
  bool held_ = false;
  bool readOnly_ = false;  // held, but its notes cannot be written
  std::string path_;
  std::string problem_;
};

}  // namespace options
