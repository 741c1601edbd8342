/*
 * Plays the IDE around one expert library. A Host owns the open buffers, the menu tree and the
 * tool services object through which the expert reaches both. Loading runs the library's entry
 * point, which registers the expert; a click or shortcut then runs a menu item's handler, and what
 * it changes stays in the buffers until saveChanged writes it to disk. Failures to load, open, act
 * or save are told in a message box. The expert must be released while its library, the menu and
 * the tool services still exist, since its clean-up uses them.
 */
#include "ide/host/host.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include "platform/quoted_name.h"
#include "ide/host/followed_links.h"
#include "ide/host/save_file.h"
#include "ide/shortcut.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"
#include "platform/name_any_case.h"
#include "platform/registry.h"

namespace idehost {

// Notifiers are kept as bare pointers and no reference is taken here, so a notifier has to be
// removed before its object dies.
class HostToolServices : public ide::RefCounted<ide::ToolServices> {
 public:
  explicit HostToolServices(Host& host) : host_(host) {}

  ide::WindowHandle GetParentHandle() override { return host_.appWindow_; }
  bool AddNotifier(ide::AddInNotifier* notifier) override {
    if (!notifier) return false;
    host_.notifiers_.push_back(notifier);
    return true;
  }
  bool RemoveNotifier(ide::AddInNotifier* notifier) override {
    return std::erase(host_.notifiers_, notifier) != 0;
  }
  void RaiseException(const std::string& message) override { host_.box(message); }
  std::string GetBaseRegistryKey() override { return host_.baseKey_; }
  ide::MainMenu* GetMainMenu() override { return new HostMainMenu(host_.menu_); }
  std::string GetCurrentFile() override { return host_.currentFile_; }
  // Looks among the open buffers only and gives null for any other file. Undoable writers start
  // with version 3: under version 2 the editor's CreateUndoableWriter returns null.
  ide::Module* GetModuleInterface(const std::string& fileName) override {
    auto buffer = host_.buffer(fileName);
    return buffer ? new HostModule(buffer, host_.ideVersion() >= 3) : nullptr;
  }

 private:
  Host& host_;
};

namespace {

// The host whose expert is being loaded: the register procedure has no
// other way to find it.
thread_local Host* gLoading = nullptr;

// A file that cannot be examined counts as read-only.
bool isReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  // Write bits first: the superuser may write anywhere, but a file that
  // nobody may write is shown read-only all the same.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string withoutAccessKeys(std::string_view caption) {
  std::string out;
  for (char c : caption)
    if (c != '&') out += c;
  return out;
}

// Why an action failed, in words for the user.
std::string inWords(const std::exception_ptr& failure) {
  // Rethrowing is the way to get the exception's type back. bad_alloc derives from std::exception,
  // so its handler has to stand first.
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown error";
  }
}

bool endsWithNoCase(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() &&
         ::strncasecmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

std::string systemPath(const std::string& path) { return walkToFile(path).shown(); }

Host::Host(HostConfig config)
    : config_(std::move(config)),
      baseKey_(config_.baseKey.empty()
                   ? "Software\\Idehost\\" + std::to_string(config_.ideVersion) + ".0"
                   : config_.baseKey),
      title_("Delphi " + std::to_string(config_.ideVersion)),
      menu_(makeMainMenu(config_.ideVersion)) {
  // Given to this process, never stored: formatting goes on over a read-only
  // settings database, or one whose write lock another program holds, and
  // another installation's RootDir in the store does not count here.
  using platform::registry::Value;
  platform::registry::setOverlayValue(
      platform::registry::Hive::LocalMachine, baseKey_, "RootDir",
      config_.rootDir ? std::optional(Value{platform::registry::ValueType::String, *config_.rootDir}) : std::nullopt);
  appWindow_ = platform::windows::createWindow("TApplication", title_);
  toolServices_ = new HostToolServices(*this);
}

// The order matters: the expert's destructor still removes its notifier through the tool services
// and takes its items out of the menu, so it goes first. The edit windows go before the
// application window.
Host::~Host() {
  unloadExpert();
  toolServices_->Release();
  closeAll();
  platform::windows::destroyWindow(appWindow_);
  platform::registry::clearOverlayValue(platform::registry::Hive::LocalMachine, baseKey_, "RootDir");
}

void Host::closeAll() {
  for (const auto& b : buffers_) platform::windows::destroyWindow(b->window);
  buffers_.clear();
  currentFile_.clear();
}

ide::ToolServices* Host::toolServices() const { return toolServices_; }

int Host::toolServicesRefCount() const { return toolServices_->refCount(); }

void Host::box(const std::string& text) const {
  platform::messageBox(appWindow_, text, title_, platform::MB_OK | platform::MB_ICONERROR);
}

// Accepts an expert only while loadExpert has set gLoading on this thread, and only one per host.
// The pointer is stored without a further reference; unloadExpert gives that one back.
bool Host::registerExpert(ide::Expert* expert) {
  if (!gLoading || !expert || gLoading->expert_) return false;
  gLoading->expert_ = expert;
  return true;
}

// An expert already loaded is unloaded first. True means that the entry point was found and
// called; whether an expert registered itself shows in expert_.
bool Host::loadExpert(const std::string& path, const std::string& entryName) {
  if (expertModule_) unloadExpert();
  std::string entry = entryName.empty() ? ide::initExpertName(config_.ideVersion) : entryName;
  expertModule_ = platform::modules::load(path);
  if (!expertModule_) {
    box("Cannot load the expert library " + platform::quotedName(path) + ".");
    return false;
  }
  auto init = reinterpret_cast<ide::InitExpertProc>(
      platform::modules::findExport(expertModule_, entry.c_str()));
  if (!init) {
    box("The library " + platform::quotedName(path) + " has no entry point " + entry + ".");
    platform::modules::release(std::exchange(expertModule_, nullptr));
    return false;
  }
  bool terminate = false;
  gLoading = this;
  init(toolServices_, &Host::registerExpert, &terminate);
  gLoading = nullptr;
  return true;
}

// The expert's destructor is code inside the library, so the release has to come before the
// unloading. Both members are cleared as they are used, which makes a second call, such as the one
// from the destructor, do nothing.
void Host::unloadExpert() {
  if (expert_) std::exchange(expert_, nullptr)->Release();
  if (expertModule_) platform::modules::release(std::exchange(expertModule_, nullptr));
}

// An exact match wins over one that differs in case, so the first loop must finish before the
// second starts. Only the file name ignores case: with /src/F2.PAS open, /src/f2.pas finds it but
// /SRC/F2.PAS does not.
std::shared_ptr<Buffer> Host::buffer(const std::string& path) const {
  for (const auto& b : buffers_)
    if (b->path == path) return b;
  // The IDE's platform names files without regard to case: "F2.pas" is the
  // buffer of F2.PAS in the same folder.
  std::size_t slash = path.rfind('/');
  for (const auto& b : buffers_)
    if (slash != std::string::npos && b->path.size() == path.size() && b->path.compare(0, slash + 1, path, 0, slash + 1) == 0 &&
        ::strcasecmp(b->path.c_str() + slash + 1, path.c_str() + slash + 1) == 0)
      return b;
  return nullptr;
}

bool Host::openFile(const std::string& path) {
  platform::WalkedPath walked = walkToFile(path);
  const std::string full = walked.shown();
  // A file already open only becomes the current one; notifiers are not called again.
  if (buffer(full)) {
    currentFile_ = full;
    return true;
  }
  bool cancel = false;
  // Runs over a copy, since a notifier may add or remove notifiers while it is called. All of them
  // share one cancel flag, and a cancelled opening ends without a message box.
  for (auto* n : std::vector(notifiers_)) n->FileNotification(ide::fnFileOpening, full, cancel);
  if (cancel) return false;
  // A link another user planted where other users may write is not
  // followed, and the file opened is the one the walk found. A pipe or
  // device is refused unopened, not waited on.
  std::string why;
  int fd = openWalkedFile(walked, why);
  // openWalkedFile also leaves a failed walk's own error in errno, so EINVAL means "not a regular
  // file" only when the walk itself succeeded.
  const bool notRegular = fd < 0 && errno == EINVAL && walked.ok();
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    box("Cannot open file " + platform::quotedName(full) + ": " + (notRegular ? "not a regular file" : why) + ".");
    return false;
  }
  // From here on the buffer owns the descriptor and closes it. Size and identity come from the
  // same fstat of the open file, so they describe the very file that will be read.
  auto b = std::make_shared<Buffer>(fd, static_cast<std::size_t>(st.st_size));
  b->path = full;
  b->identity = identityOf(st);
  b->readOnly = isReadOnlyFile(full);
  b->window = platform::windows::createWindow("TEditWindow", full);
  auto statusBar = platform::windows::createWindow("TStatusBar", "", b->window);
  platform::windows::setPanels(statusBar, {"1: 1", "", b->readOnly ? "Read only" : "Insert"});
  buffers_.push_back(b);
  if (endsWithNoCase(full, ".dfm")) {
    // The unit's name in any case, as the platform of the IDE finds files.
    std::size_t slash = full.rfind('/');
    std::string folder = full.substr(0, slash);
    // Opening a form brings its unit along. For /src/Unit1.dfm the length is 14 and the slash is
    // at 4, so 14 - 4 - 5 = 5 characters, "Unit1", are kept before ".pas" is added.
    std::string name = platform::nameAnyCase(folder, full.substr(slash + 1, full.size() - slash - 5) + ".pas");
    if (!name.empty() && std::filesystem::is_regular_file(folder + "/" + name)) openFile(folder + "/" + name);
  }
  // Set after the unit was opened, because that call makes the unit current; the form asked for
  // has to end up as the current file, even if its unit could not be opened.
  currentFile_ = full;
  return true;
}

std::size_t Host::changedCount() const {
  return static_cast<std::size_t>(std::count_if(buffers_.begin(), buffers_.end(), [](const auto& b) { return b->changed(); }));
}

// One file that cannot be written does not stop the others: it is told in a box, stays marked as
// changed and makes the result false.
bool Host::saveChanged() {
  bool ok = true;
  for (const auto& b : buffers_) {
    if (!b->changed()) continue;
    struct stat st {};
    FileIdentity written;
    // The first reason that applies is the one told, and saveFile runs only when none does. A file
    // that has vanished from the disk is refused here as well, not created anew.
    std::string error = ::stat(b->path.c_str(), &st) != 0         ? std::strerror(errno)
                        : b->readOnly || isReadOnlyFile(b->path) ? "the file is read-only"
                        : b->damaged()                           ? kChangedWhileOpen
                        : !b->saveRefused.empty()                ? b->saveRefused
                                       : saveFile(b->path, b->text(), b->identity ? &*b->identity : nullptr, &written);
    if (!error.empty()) {
      box("Cannot write file " + platform::quotedName(b->path) + ": " + error + ".");
      ok = false;
      continue;
    }
    b->markSaved();
    // The file as written, not as found later: a change made since must
    // stop the next save.
    b->identity = written;
  }
  return ok;
}

std::vector<Host::MenuLine> Host::editMenu() const {
  std::vector<MenuLine> lines;
  if (auto edit = menu_->find("EditMenu"))
    for (const auto& item : edit->items) lines.push_back({item->caption, item->name, item->shortCut});
  return lines;
}

void Host::click(const std::shared_ptr<MenuNode>& item) {
  if (!item || !item->onClick.code) return;
  // Holding the buffers here keeps them alive even if the action closes them. The change counts
  // are compared afterwards: a count that went from 3 to 4 in an action that threw marks the text
  // as half done.
  std::vector<std::pair<std::shared_ptr<Buffer>, std::uint64_t>> before;
  for (const auto& b : buffers_) before.emplace_back(b, b->changes());
  std::exception_ptr failure;
  try {
    // The handler gets a sender object that lives for this call only; the reference is dropped
    // before the failure is dealt with.
    ide::Ref<ide::MenuItem> sender(new HostMenuItem(item));
    item->onClick.code(item->onClick.self, sender.get());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) box(inWords(failure));
  // A writer puts its text in place in its destructor, which cannot report by throwing, so the
  // refusal is collected from each buffer here, whether or not the action itself failed.
  for (const auto& [b, changes] : before) {
    if (auto refused = b->takeRefusedChange())
      box("The editor of " + platform::quotedName(b->path) + " could not take its new text: " + inWords(refused) +
          ". Its text is left as it was.");
    // What an action that failed changed may be any part of what it meant to.
    if (failure && b->changes() != changes)
      b->saveRefused = "it was changed by an action that then failed (" + inWords(failure) + ")";
  }
}

bool Host::clickEditItem(std::string_view caption) {
  auto edit = menu_->find("EditMenu");
  if (!edit) return false;
  std::string wanted = withoutAccessKeys(caption);
  // The copy keeps the items alive and the loop valid while the handler adds or destroys menu
  // items.
  for (const auto& item : std::vector(edit->items)) {
    if (withoutAccessKeys(item->caption) == wanted) {
      click(item);
      return true;
    }
  }
  return false;
}

bool Host::pressShortCut(ide::ShortCut shortCut) {
  // Items without a shortcut hold 0, so 0 would otherwise match the first of them.
  if (shortCut == 0) return false;
  std::shared_ptr<MenuNode> hit;
  // The walk only picks the item, and the click waits until it is over, so a handler may change
  // the menu. Where two enabled items share a shortcut the first one wins; a disabled one is
  // passed over.
  menu_->forEachItem([&](const std::shared_ptr<MenuNode>& item) {
    if (!hit && item->shortCut == shortCut && (item->flags & ide::mfEnabled)) hit = item;
  });
  if (!hit) return false;
  click(hit);
  return true;
}

void Host::processMessages() { platform::main_thread::runPending(); }

}  // namespace idehost
