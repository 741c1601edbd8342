#pragma once
// Editor buffers and the module, editor, reader and writer interfaces over
// them. A buffer holds exactly the bytes of its file.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ide/host/host_object.h"
#include "ide/host/save_file.h"
#include "ide/tools_api.h"
#include "platform/windows.h"

namespace idehost {

// The text of one editor. A buffer opened from a file keeps the file open and
// reads its bytes only when they are asked for, so a text that is formatted
// and replaced whole never lies in memory twice.
class Buffer {
 public:
  explicit Buffer(std::string text = {}) : text_(std::move(text)) {}
  // Takes over a descriptor open for reading on a file of `size` bytes.
  Buffer(int fd, std::size_t size) : fd_(fd), size_(size), loaded_(false) {}
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::string path;
  // Texts before each undoable change, the latest last.
  std::vector<std::string> undoSteps;
  bool readOnly = false;
  platform::windows::Handle window = nullptr;
  // The file as it was when read or last saved: a save over another file, or
  // over this one changed since, is refused.
  std::optional<FileIdentity> identity;

  std::size_t size() const { return loaded_ ? text_.size() : size_; }
  // Copies up to `count` bytes from `position` on; the number copied.
  std::size_t read(std::size_t position, char* out, std::size_t count);
  // The whole text.
  const std::string& text();
  // The file could not be read whole or changed while it was open: what the
  // buffer holds is not the file's text and must not be saved over it.
  bool damaged() const { return damaged_; }

  // The text differs from what the file held when it was opened or saved.
  bool changed() const { return modified_; }
  void markSaved() { modified_ = false; }
  // What a writer does when it is released. Either the text is replaced or,
  // when this throws, it is left as it was.
  void replace(std::string newText, bool undoable);
  bool undo();
  // Counts the changes of the text, so that the host can tell whether an
  // action changed it.
  std::uint64_t changes() const { return changes_; }

  // A writer's finished change that could not be put in place; the text is
  // as it was before it. Taken once by whoever tells the user.
  void refuseChange(std::exception_ptr why) noexcept { refusedChange_ = std::move(why); }
  std::exception_ptr takeRefusedChange() noexcept { return std::exchange(refusedChange_, nullptr); }
  // Why the text must not be saved: an action that changed it then failed.
  // Empty while it may be saved.
  std::string saveRefused;

 private:
  bool equals(const std::string& other);
  void load();

  std::string text_;
  int fd_ = -1;
  std::size_t size_ = 0;
  bool loaded_ = true;
  bool modified_ = false;
  bool damaged_ = false;
  std::uint64_t changes_ = 0;
  std::exception_ptr refusedChange_;
};

class HostModule : public HostObject<ide::Module> {
 public:
  HostModule(std::shared_ptr<Buffer> buffer, bool undoableWriters)
      : buffer_(std::move(buffer)), undoableWriters_(undoableWriters) {}
  ide::Editor* GetEditorInterface() override;

 private:
  std::shared_ptr<Buffer> buffer_;
  bool undoableWriters_;
};

class HostEditor : public HostObject<ide::Editor> {
 public:
  HostEditor(std::shared_ptr<Buffer> buffer, bool undoableWriters)
      : buffer_(std::move(buffer)), undoableWriters_(undoableWriters) {}
  ide::Reader* CreateReader() override;
  ide::Writer* CreateWriter() override;
  ide::Writer* CreateUndoableWriter() override;

 private:
  std::shared_ptr<Buffer> buffer_;
  bool undoableWriters_;
};

class HostReader : public HostObject<ide::Reader> {
 public:
  explicit HostReader(std::shared_ptr<Buffer> buffer) : buffer_(std::move(buffer)) {}
  int GetText(int position, char* buffer, int count) override;

 private:
  std::shared_ptr<Buffer> buffer_;
};

// Builds the new text while the buffer keeps the old one; the buffer takes
// the new text when the writer is released, unless the writer is released
// while an exception passes or one of its steps failed: a text that was not
// written to its end never reaches the buffer. Where the new text cannot be
// put in place at the release, the buffer keeps its text and notes why
// (Buffer::takeRefusedChange).
class HostWriter : public HostObject<ide::Writer> {
 public:
  HostWriter(std::shared_ptr<Buffer> buffer, bool undoable);
  ~HostWriter() override;
  bool CopyTo(int position) override;
  bool DeleteTo(int position) override;
  bool Insert(const char* text, int length) override;
  int Position() override;

  // For tests: called with the step's name ("CopyTo", "DeleteTo", "Insert",
  // "release") before the step; what it throws, the step throws, and a step
  // it answers false (release aside) is refused.
  static inline std::function<bool(const char* step)> faultForTests;

 private:
  // Runs a step; one that throws or refuses leaves the writer failed.
  template <class Step>
  bool step(const char* name, Step&& body);
  std::size_t clamp(int position) const;
  void copyOld(std::size_t to);
  void grow(std::size_t more);
  void change();

  std::shared_ptr<Buffer> buffer_;
  bool undoable_;
  std::size_t oldSize_;
  std::string new_;
  std::size_t pos_ = 0;
  bool changed_ = false;
  bool failed_ = false;
  // Exceptions in flight when the writer was made: one more at its release
  // means it is released on the way out of a failure.
  int exceptionsAtStart_;
};

}  // namespace idehost
