#pragma once
// The IDE's tools interface as far as the expert uses it: the operations the
// expert calls on the IDE and the ones the IDE calls on the expert. Every
// object is reference counted; an operation that returns an interface hands
// over one reference, which the receiver releases (ide/ref.h holds it).

#include <cstdint>
#include <string>

namespace ide {

using ShortCut = std::uint16_t;
using WindowHandle = void*;

class Interface {
 public:
  virtual int AddRef() = 0;
  // Drops one reference; the object is destroyed with the last one.
  virtual int Release() = 0;

 protected:
  virtual ~Interface() = default;
};

class MenuItem;

// A click handler: a method of the module that inserted the item, called
// with that module's object.
struct MenuClickEvent {
  void (*code)(void* self, MenuItem* sender) = nullptr;
  void* self = nullptr;
};

enum MenuFlags : unsigned { mfEnabled = 0x2, mfVisible = 0x4 };

class MenuItem : public Interface {
 public:
  virtual MenuItem* GetParent() = 0;
  // Position among the parent's items, -1 when the item is in no menu.
  virtual int GetIndex() = 0;
  virtual MenuItem* InsertItem(int index, const std::string& caption, const std::string& name,
                               const std::string& hint, ShortCut shortCut, int helpContext,
                               int groupIndex, unsigned flags, MenuClickEvent onClick) = 0;
  virtual bool SetShortCut(ShortCut shortCut) = 0;
  // Removes the item from the menu; the interface stays valid until released.
  virtual bool DestroyMenuItem() = 0;
};

class MainMenu : public Interface {
 public:
  virtual MenuItem* GetMenuItems() = 0;
  virtual MenuItem* FindMenuItem(const std::string& name) = 0;
};

class Reader : public Interface {
 public:
  // Copies up to count bytes of the text from position on; returns how many.
  virtual int GetText(int position, char* buffer, int count) = 0;
};

// Walks once through the old text: CopyTo keeps it up to a position,
// DeleteTo drops it up to a position, Insert puts new text at the current
// place. What lies after the last position reached is kept. The change
// reaches the editor when the writer is released, whole or not at all: a
// writer released while an exception passes, or after one of its steps threw
// or answered false, leaves the editor's text as it was.
class Writer : public Interface {
 public:
  virtual bool CopyTo(int position) = 0;
  virtual bool DeleteTo(int position) = 0;
  virtual bool Insert(const char* text, int length) = 0;
  virtual int Position() = 0;
};

class Editor : public Interface {
 public:
  virtual Reader* CreateReader() = 0;
  virtual Writer* CreateWriter() = 0;
  // Its whole change is one step of the editor's undo; IDE version 3 on.
  virtual Writer* CreateUndoableWriter() = 0;
};

class Module : public Interface {
 public:
  virtual Editor* GetEditorInterface() = 0;
};

enum FileNotify : int { fnFileOpening = 0 };

class AddInNotifier : public Interface {
 public:
  virtual void FileNotification(int notifyCode, const std::string& fileName, bool& cancel) = 0;
};

enum ExpertStyle : int { esAddIn = 3 };

class Expert : public Interface {
 public:
  virtual std::string GetName() = 0;
  virtual int GetStyle() = 0;
  virtual std::string GetIDString() = 0;
};

class ToolServices : public Interface {
 public:
  virtual WindowHandle GetParentHandle() = 0;
  // The IDE does not take a reference: the notifier stays the caller's.
  virtual bool AddNotifier(AddInNotifier* notifier) = 0;
  virtual bool RemoveNotifier(AddInNotifier* notifier) = 0;
  virtual void RaiseException(const std::string& message) = 0;
  // Below HKEY_LOCAL_MACHINE; its last part is the IDE's version, as "2.0".
  virtual std::string GetBaseRegistryKey() = 0;
  virtual MainMenu* GetMainMenu() = 0;
  virtual std::string GetCurrentFile() = 0;
  virtual Module* GetModuleInterface(const std::string& fileName) = 0;
};

// The IDE's register procedure: takes over the expert's reference when it
// answers true.
using RegisterProc = bool (*)(Expert* expert);
// The expert library's entry point: "INITEXPERT0016" for IDE version 2,
// "INITEXPERT0017" for versions 3 and 4.
using InitExpertProc = bool (*)(ToolServices* toolServices, RegisterProc registerProc,
                                bool* terminate);

inline const char* initExpertName(int ideVersion) {
  return ideVersion == 2 ? "INITEXPERT0016" : "INITEXPERT0017";
}

}  // namespace ide
