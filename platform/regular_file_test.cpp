#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace platform {
namespace {

// A name that is no regular file is refused without being opened: opening
// a device may have effects of its own. A regular file, also through a
// link, opens.
TEST(RegularFiles, WhatIsNoRegularFileIsNotOpened) {
  testing_support::Sandbox sandbox;
  std::string folder = sandbox.root() + "/files";
  ::mkdir(folder.c_str(), 0700);
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  ::mkdir((folder + "/dir").c_str(), 0700);
  testing_support::writeFile(folder + "/plain", "text\n");
  std::filesystem::create_symlink(folder + "/fifo", folder + "/to-fifo");
  std::filesystem::create_symlink(folder + "/plain", folder + "/to-plain");
  // Every open of a file in the folder, the folder itself included.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
  auto opened = [&] {
    alignas(inotify_event) char events[4096];
    std::string names;
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
      for (char* e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
        names += std::string(reinterpret_cast<inotify_event*>(e)->len ? reinterpret_cast<inotify_event*>(e)->name
                                                                      : ".") + " ";
    return names;
  };
  struct Case {
    std::string name, reason, opens;
  };
  for (const Case& c : {
           Case{"fifo", "it is not a regular file", ""},
           Case{"to-fifo", "it is not a regular file", ""},
           Case{"dir", "Is a directory", ""},
           Case{"plain", "", "plain "},
           Case{"to-plain", "", "plain "},
       }) {
    SCOPED_TRACE(c.name);
    std::string reason;
    int fd = openRegularFile(folder + "/" + c.name, reason);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(fd >= 0, c.reason.empty());
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(opened(), c.opens);
  }
  ::close(watch);
}

}  // namespace
}  // namespace platform
