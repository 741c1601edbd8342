#include "ide/host/editor.h"

#include <algorithm>
#include <climits>

namespace idehost {

void Buffer::replace(std::string newText, bool undoable) {
  if (newText == text) return;
  if (undoable)
    undoSteps.push_back(std::move(text));
  else
    undoSteps.clear();  // a change outside the undo makes older steps meaningless
  text = std::move(newText);
}

bool Buffer::undo() {
  if (undoSteps.empty()) return false;
  text = std::move(undoSteps.back());
  undoSteps.pop_back();
  return true;
}

ide::Editor* HostModule::GetEditorInterface() { return new HostEditor(buffer_, undoableWriters_); }

ide::Reader* HostEditor::CreateReader() { return new HostReader(buffer_); }
ide::Writer* HostEditor::CreateWriter() { return new HostWriter(buffer_, false); }
ide::Writer* HostEditor::CreateUndoableWriter() {
  return undoableWriters_ ? new HostWriter(buffer_, true) : nullptr;
}

int HostReader::GetText(int position, char* buffer, int count) {
  const std::string& text = buffer_->text;
  if (position < 0 || count <= 0 || static_cast<std::size_t>(position) >= text.size()) return 0;
  std::size_t n = std::min(static_cast<std::size_t>(count), text.size() - position);
  std::copy_n(text.data() + position, n, buffer);
  return static_cast<int>(n);
}

HostWriter::HostWriter(std::shared_ptr<Buffer> buffer, bool undoable)
    : buffer_(std::move(buffer)), undoable_(undoable), old_(buffer_->text) {}

HostWriter::~HostWriter() {
  if (!changed_) return;
  new_.append(old_, pos_);
  buffer_->replace(std::move(new_), undoable_);
}

std::size_t HostWriter::clamp(int position) const {
  return position < 0 ? 0 : std::min(static_cast<std::size_t>(position), old_.size());
}

bool HostWriter::CopyTo(int position) {
  std::size_t to = clamp(position);
  if (to > pos_) {
    new_.append(old_, pos_, to - pos_);
    pos_ = to;
  }
  return true;
}

bool HostWriter::DeleteTo(int position) {
  std::size_t to = clamp(position);
  if (to > pos_) {
    pos_ = to;
    changed_ = true;
  }
  return true;
}

bool HostWriter::Insert(const char* text, int length) {
  if (length < 0 || (length > 0 && !text)) return false;
  if (length > 0) {
    new_.append(text, static_cast<std::size_t>(length));
    changed_ = true;
  }
  return true;
}

int HostWriter::Position() { return static_cast<int>(std::min<std::size_t>(pos_, INT_MAX)); }

}  // namespace idehost
