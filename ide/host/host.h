#pragma once
// The IDE stand-in: plays an IDE of a given version for one expert library.
// It gives the process its base registry key with RootDir, as an
// installation would have stored it, without writing the settings store;
// keeps its application window, a main menu with an Edit menu and one editor
// window per open file, loads the expert and calls its entry point, runs menu
// items and saves changed buffers. idehost drives it from the command line;
// tests drive it directly.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/host/editor.h"
#include "ide/host/menu.h"
#include "ide/tools_api.h"
#include "platform/modules.h"
#include "platform/windows.h"

namespace idehost {

struct HostConfig {
  int ideVersion = 2;
  // Below HKEY_LOCAL_MACHINE; empty gives "Software\Idehost\<version>.0".
  std::string baseKey;
  // The installation folder, read as RootDir in this process while the host
  // lives (never stored); none reads as no value, whatever is stored.
  std::optional<std::string> rootDir;
};

class HostToolServices;

// The absolute path of the file the system opens for `path`. A ".." is
// resolved as the system resolves it, after the link before it (so
// "link/../U.pas" is beside the folder the link points to, not beside the
// link); a path without ".." is made absolute and loses only its "." parts,
// and a last part that is a link stays. Where the part up to the last ".."
// cannot be resolved (or leads through a link that ide/host/followed_links
// does not follow), the path is only made absolute, so that opening it
// fails as opening the path given would.
std::string systemPath(const std::string& path);

class Host {
 public:
  explicit Host(HostConfig config);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int ideVersion() const { return config_.ideVersion; }
  const std::string& baseKey() const { return baseKey_; }
  // The application window's title, "Delphi <version>"; also the title of
  // the IDE's own message boxes.
  const std::string& title() const { return title_; }
  platform::windows::Handle appWindow() const { return appWindow_; }

  // Loads the expert library at an absolute path and calls its entry point
  // (by default the one of this IDE version). A failure is shown in a box.
  bool loadExpert(const std::string& path, const std::string& entryName = {});
  // Releases the expert and unloads its library.
  void unloadExpert();
  ide::Expert* expert() const { return expert_; }

  // Opens a file as an editor buffer and makes it the current file; a form
  // file (".dfm") brings its unit (".pas", in any case) along when there is
  // one. A failure is shown in a box with its reason.
  bool openFile(const std::string& path);
  // The buffer of the file; a name in another case finds it too.
  std::shared_ptr<Buffer> buffer(const std::string& path) const;
  const std::string& currentFile() const { return currentFile_; }
  // Writes every buffer whose text changed since it was opened or saved; a
  // buffer opened read-only, a file that may not be written, or a buffer
  // changed by an action that failed, is refused.
  // A failure is shown in a box. Once saved, a buffer is unchanged.
  bool saveChanged();
  // Buffers whose text changed since they were opened or saved.
  std::size_t changedCount() const;
  // Closes every buffer with its editor window, saved or not.
  void closeAll();

  struct MenuLine {
    std::string caption, name;
    ide::ShortCut shortCut;
  };
  std::vector<MenuLine> editMenu() const;
  std::shared_ptr<MenuNode> findMenuItem(std::string_view name) const { return menu_->find(name); }
  // Clicks the Edit-menu item with this caption ('&' marks ignored); false
  // when there is none.
  bool clickEditItem(std::string_view caption);
  // Presses a shortcut: clicks the first enabled menu item that has it.
  bool pressShortCut(ide::ShortCut shortCut);
  // Runs the item's click handler. An exception it lets out is shown in
  // words, and a buffer it changed before it failed is not saved; a new text
  // that a writer could not put in place is named.
  void click(const std::shared_ptr<MenuNode>& item);
  // Runs the work other threads posted for the main thread.
  void processMessages();

  // The object the expert's entry point receives.
  ide::ToolServices* toolServices() const;
  std::size_t notifierCount() const { return notifiers_.size(); }
  int toolServicesRefCount() const;

 private:
  friend class HostToolServices;
  static bool registerExpert(ide::Expert* expert);
  void box(const std::string& text) const;

  HostConfig config_;
  std::string baseKey_;
  std::string title_;
  platform::windows::Handle appWindow_ = nullptr;
  std::shared_ptr<MenuNode> menu_;
  HostToolServices* toolServices_ = nullptr;
  std::vector<ide::AddInNotifier*> notifiers_;
  std::vector<std::shared_ptr<Buffer>> buffers_;
  std::string currentFile_;
  platform::modules::Handle expertModule_ = nullptr;
  ide::Expert* expert_ = nullptr;
};

}  // namespace idehost
