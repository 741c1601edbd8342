#pragma once
// Saving a file the way careful editors do: the file keeps its identity
// (mode, owner, group, links, extended attributes and so its ACL; file
// capabilities go when a user other than root writes it in place, as the
// kernel clears them on any such write, and so do set-id bits that user may
// not set again, which the result names), a change
// made by another program meanwhile is never overwritten, and no failure,
// signal, kill or power loss part-way loses the old text.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace idehost {

// What says that a path still names the file that was read.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  // No program can set it back, as it can the modification time.
  timespec changed{};
};
FileIdentity identityOf(const struct stat& st);

inline constexpr const char* kChangedWhileOpen = "the file changed or could not be read while it was open";

// Replaces the bytes of the regular file at `path` (a link is followed: the
// file it names is saved, the link stays). A new file written beside it,
// `.<name>.idehost-tmp`, replaces it by rename where that keeps its owner,
// group, links and extended attributes; otherwise (more than one link, an
// owner or an attribute the new file cannot be given, no room for a new file
// in the folder, a file mounted on its own) it is written in place, its old
// bytes kept in a backup (named only once it holds them all, locked while in
// use) until the new ones are complete and flushed: `<path>.idehost-backup`,
// or, where the file's folder takes no new file, `<name>.<hash of the
// path>.idehost-backup` in the folder idehost/ of the user's state folder
// (platform/user_folders.h), which a save makes private to the user and uses
// only while no other user may change it. A folder that is append-only gets
// nothing. With `expected`, a file that is no longer the
// one read (another file now, or another size, modification or change time)
// is refused. A file whose earlier save left a backup is refused while the
// backup exists, or when another save's backup appears meanwhile, and so is
// one whose temporary or backup name holds something that is no file of
// ours (not a regular file, or one of neither the running user nor the
// file's owner). A new text beyond the file size limit is refused first. What a save made and could not remove
// is named in the result. The signals that
// ask a program to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait until the
// save is done. Empty on success, else why it failed; the file then holds its
// old bytes.
// `saved` receives the identity of the file as written.
std::string saveFile(const std::string& path, std::string_view bytes, const FileIdentity* expected = nullptr,
                     FileIdentity* saved = nullptr);

// The in-place way alone.
std::string saveFileInPlace(const std::string& path, std::string_view bytes, const FileIdentity* expected = nullptr,
                            FileIdentity* saved = nullptr);

// Why a file may not be saved because an interrupted save left its old text
// in a backup; empty when there is none.
std::string leftoverBackup(const std::string& path);

// A save's last step, flushing the folder whose entries it changed, is
// costly and the same for every file of a folder: while a batch lives, the
// saves leave it to the batch, which flushes each folder once, at `flush` or
// when it ends. A caller reports its saves as done only after that.
class FolderFlushBatch {
 public:
  FolderFlushBatch();
  ~FolderFlushBatch();
  FolderFlushBatch(const FolderFlushBatch&) = delete;
  FolderFlushBatch& operator=(const FolderFlushBatch&) = delete;
  // Empty, else each folder that could not be flushed with the reason.
  std::string flush();

 private:
  bool outermost_ = false;
};

// Removes the new file that a killed save of the file at `path` left.
void removeLeftoverTemp(const std::string& path);

// For tests: called with the name of each step of a save as it is reached.
using SaveStepHook = void (*)(const char* step);
void setSaveStepHook(SaveStepHook hook);

}  // namespace idehost
