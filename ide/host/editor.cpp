#include "ide/host/editor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/global_memory.h"

namespace idehost {

Buffer::~Buffer() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t Buffer::read(std::size_t position, char* out, std::size_t count) {
  if (position >= size() || count == 0) return 0;
  count = std::min(count, size() - position);
  if (loaded_) {
    std::memcpy(out, text_.data() + position, count);
    return count;
  }
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The file shrank or failed: the text handed out is not the file's.
      damaged_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A file that grew meanwhile is not the one whose size was taken.
  char probe;
  if (done == count && position + count == size_ && ::pread(fd_, &probe, 1, static_cast<off_t>(size_)) > 0)
    damaged_ = true;
  return done;
}

void Buffer::load() {
  if (loaded_) return;
  std::string text(size_, '\0');
  text.resize(read(0, text.data(), size_));
  text_ = std::move(text);
  loaded_ = true;
  ::close(std::exchange(fd_, -1));
}

const std::string& Buffer::text() {
  load();
  return text_;
}

bool Buffer::equals(const std::string& other) {
  if (other.size() != size()) return false;
  if (loaded_) return other == text_;
  // Block by block, so that the old text is never read in whole; the block
  // is not on the stack, which may be small (`ulimit -s`).
  std::vector<char> block(65536);
  for (std::size_t at = 0; at < other.size();) {
    std::size_t n = read(at, block.data(), block.size());
    if (n == 0 || std::memcmp(block.data(), other.data() + at, n) != 0) return false;
    at += n;
  }
  return true;
}

void Buffer::replace(std::string newText, bool undoable) {
  // Whatever may throw comes first: the old text goes to the undo steps by a
  // move, and from there on nothing can fail.
  if (equals(newText)) return;
  if (undoable) {
    load();
    undoSteps.push_back(std::move(text_));
  } else {
    undoSteps.clear();  // a change outside the undo makes older steps meaningless
  }
  text_ = std::move(newText);
  if (!loaded_) {
    loaded_ = true;
    ::close(std::exchange(fd_, -1));
  }
  modified_ = true;
  ++changes_;
}

bool Buffer::undo() {
  if (undoSteps.empty()) return false;
  load();
  text_ = std::move(undoSteps.back());
  undoSteps.pop_back();
  modified_ = true;
  ++changes_;
  return true;
}

ide::Editor* HostModule::GetEditorInterface() { return new HostEditor(buffer_, undoableWriters_); }

ide::Reader* HostEditor::CreateReader() { return new HostReader(buffer_); }
ide::Writer* HostEditor::CreateWriter() { return new HostWriter(buffer_, false); }
ide::Writer* HostEditor::CreateUndoableWriter() {
  return undoableWriters_ ? new HostWriter(buffer_, true) : nullptr;
}

int HostReader::GetText(int position, char* buffer, int count) {
  if (position < 0 || count <= 0 || !buffer) return 0;
  return static_cast<int>(buffer_->read(static_cast<std::size_t>(position), buffer, static_cast<std::size_t>(count)));
}

HostWriter::HostWriter(std::shared_ptr<Buffer> buffer, bool undoable)
    : buffer_(std::move(buffer)),
      undoable_(undoable),
      oldSize_(buffer_->size()),
      exceptionsAtStart_(std::uncaught_exceptions()) {}

HostWriter::~HostWriter() {
  // A text cut short by a failure never reaches the buffer: whoever used the
  // writer learns of the failure from the step that failed or the exception.
  if (!changed_ || failed_ || std::uncaught_exceptions() > exceptionsAtStart_) return;
  try {
    if (faultForTests) faultForTests("release");
    copyOld(oldSize_);
    buffer_->replace(std::move(new_), undoable_);
  } catch (...) {
    // Nobody else learns of it: the buffer keeps it for the host to tell.
    buffer_->refuseChange(std::current_exception());
  }
}

template <class Step>
bool HostWriter::step(const char* name, Step&& body) {
  if (failed_) return false;
  try {
    if ((!faultForTests || faultForTests(name)) && body()) return true;
  } catch (...) {
    failed_ = true;
    throw;
  }
  failed_ = true;
  return false;
}

std::size_t HostWriter::clamp(int position) const {
  return position < 0 ? 0 : std::min(static_cast<std::size_t>(position), oldSize_);
}

void HostWriter::grow(std::size_t more) {
  // The first growth reserves room for a text twice the old one: pages not
  // written are never touched, and a whole new text then needs no copy.
  if (new_.capacity() - new_.size() >= more || new_.capacity() >= 2 * oldSize_) return;
  new_.reserve(std::max(2 * oldSize_, new_.size() + more));
  platform::memory::adviseHugePages(new_.data(), new_.capacity());
}

void HostWriter::copyOld(std::size_t to) {
  if (to <= pos_) return;
  grow(to - pos_);
  std::size_t at = new_.size();
  new_.resize(at + (to - pos_));
  new_.resize(at + buffer_->read(pos_, new_.data() + at, to - pos_));
  pos_ = to;
}

void HostWriter::change() {
  if (changed_) return;
  // Until now the new text is the old one up to here; it is made only now,
  // so that a writer that only moves (to learn the length) copies nothing.
  std::size_t copied = pos_;
  pos_ = 0;
  copyOld(copied);
  changed_ = true;
}

bool HostWriter::CopyTo(int position) {
  return step("CopyTo", [&] {
    std::size_t to = clamp(position);
    if (changed_)
      copyOld(to);
    else
      pos_ = std::max(pos_, to);
    return true;
  });
}

bool HostWriter::DeleteTo(int position) {
  return step("DeleteTo", [&] {
    std::size_t to = clamp(position);
    if (to > pos_) {
      change();
      pos_ = to;
    }
    return true;
  });
}

bool HostWriter::Insert(const char* text, int length) {
  return step("Insert", [&] {
    if (length < 0 || (length > 0 && !text)) return false;
    if (length > 0) {
      change();
      grow(static_cast<std::size_t>(length));
      new_.append(text, static_cast<std::size_t>(length));
    }
    return true;
  });
}

int HostWriter::Position() { return static_cast<int>(std::min<std::size_t>(pos_, INT_MAX)); }

}  // namespace idehost
