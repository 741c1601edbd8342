#pragma once
// Editor buffers and the module, editor, reader and writer interfaces over
// them. A buffer holds exactly the bytes of its file.

#include <memory>
#include <string>
#include <vector>

#include "ide/host/host_object.h"
#include "ide/tools_api.h"
#include "platform/windows.h"

namespace idehost {

struct Buffer {
  std::string path;
  std::string text;
  // The text as the file holds it.
  std::string saved;
  // Texts before each undoable change, the latest last.
  std::vector<std::string> undoSteps;
  bool readOnly = false;
  platform::windows::Handle window = nullptr;

  bool changed() const { return text != saved; }
  // What a writer does when it is released.
  void replace(std::string newText, bool undoable);
  bool undo();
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

class HostWriter : public HostObject<ide::Writer> {
 public:
  HostWriter(std::shared_ptr<Buffer> buffer, bool undoable);
  ~HostWriter() override;
  bool CopyTo(int position) override;
  bool DeleteTo(int position) override;
  bool Insert(const char* text, int length) override;
  int Position() override;

 private:
  std::size_t clamp(int position) const;

  std::shared_ptr<Buffer> buffer_;
  bool undoable_;
  std::string old_;
  std::string new_;
  std::size_t pos_ = 0;
  bool changed_ = false;
};

}  // namespace idehost
