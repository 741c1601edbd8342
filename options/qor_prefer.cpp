/*
 * Reads and writes named registry values below a company and app key, and uses them to remember a
 * window's placement. Each keyed access passes through withKey, which opens the wanted key from
 * the base key and then restores the earlier state, so accesses do not affect one another.
 * TQorPreferences owns one such registry; its Loaded() must run after the root key is chosen,
 * because that is when the base key is opened.
 */
#include "options/qor_prefer.h"

#include <stdexcept>

#include "platform/registry.h"

namespace qorprefer {

namespace {
// Shorter text passes whole, since substr stops at the end; the limit counts bytes.
std::string shortText(std::string_view s) { return std::string(s.substr(0, 255)); }
}  // namespace

void TWindowsRegistry::SetApp(std::string_view app) {
  app_ = shortText(app);
  // An open base key still belongs to the old app, so it is opened again under the new name.
  // Before the first open, the name is only stored.
  if (baseKeyOpen_) {
    CloseBaseKey();
    OpenBaseKey();
  }
}

// Does not reopen the base key, so a new company takes effect at the next OpenBaseKey().
void TWindowsRegistry::SetCompany(std::string_view company) { company_ = shortText(company); }

void TWindowsRegistry::OpenBaseKey() {
  std::string path = "SOFTWARE";
  // The app counts only below a company. With "Morvane" and "Quillomate" the path is
  // SOFTWARE\Morvane\Quillomate; without a company it stays SOFTWARE, whatever the app is.
  if (!company_.empty()) path += "\\" + company_ + (app_.empty() ? "" : "\\" + app_);
  path = shortText(path);
  // Closed first, so that a failed open does not leave the earlier key current.
  CloseKey();
  try {
    OpenKey("\\" + path, true);
  } catch (const options::RegistryError&) {
    // Not opened: relative paths start at the root key.
  }
  // Set after a failure too, so a later SetApp() tries the open again.
  baseKeyOpen_ = true;
}

void TWindowsRegistry::CloseBaseKey() {
  baseKeyOpen_ = false;
  CloseKey();
}

// Makes `key` current for one access and puts the base key back afterwards,
// also when the access fails.
template <typename F>
auto TWindowsRegistry::withKey(std::string_view key, bool create, F&& f) {
  // The state is saved before OpenKey() changes it, and the destructor runs only once f has
  // finished or thrown.
  struct Restore {
    TWindowsRegistry* self;
    State base;
    ~Restore() { self->restoreState(std::move(base)); }
  } restore{this, saveState()};
  bool opened = OpenKey(key, create);
  return f(opened);
}

std::string TWindowsRegistry::ReadString(std::string_view key, std::string_view name, std::string_view fallback) {
  return withKey(key, false, [&](bool opened) {
    // The value is looked up only after a successful open; otherwise the current key would not be
    // the one asked for.
    return opened && ValueExists(name) ? TQorRegistry::ReadString(name) : std::string(fallback);
  });
}

std::int32_t TWindowsRegistry::ReadInteger(std::string_view key, std::string_view name, std::int32_t fallback) {
  return withKey(key, false,
                 [&](bool opened) { return opened && ValueExists(name) ? TQorRegistry::ReadInteger(name) : fallback; });
}

bool TWindowsRegistry::ReadBool(std::string_view key, std::string_view name, bool fallback) {
  return withKey(key, false,
                 [&](bool opened) { return opened && ValueExists(name) ? TQorRegistry::ReadBool(name) : fallback; });
}

void TWindowsRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  withKey(key, true, [&](bool opened) {
    if (!opened) throw options::RegistryError("Failed to create key " + std::string(key));
    // The qualifier is needed because the three-argument overload in this class hides the
    // inherited one.
    TQorRegistry::WriteString(name, value);
    return 0;
  });
}

void TWindowsRegistry::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
  withKey(key, true, [&](bool opened) {
    if (!opened) throw options::RegistryError("Failed to create key " + std::string(key));
    TQorRegistry::WriteInteger(name, value);
    return 0;
  });
}

void TWindowsRegistry::WriteBool(std::string_view key, std::string_view name, bool value) {
  WriteInteger(key, name, value ? 1 : 0);
}

// Starts with a company, so an app name takes part in the base path even when the owner sets no
// company.
TQorPreferences::TQorPreferences() { registry_.SetCompany("Zelvorn Computers, Inc."); }

void TQorPreferences::SetMinMaxInfo(const TWindowMinMaxInfo& info) {
  minMaxInfo_ = info;
  const auto& m = minMaxInfo_;
  // -1 stands for a limit not set. One other value is enough to raise the flag, and a later call
  // with only -1 does not lower it.
  for (auto v : {m.MinimumWidth, m.MinimumHeight, m.MaximumWidth, m.MaximumHeight, m.MaximizedWidth,
                 m.MaximizedHeight, m.MaximizedLeft, m.MaximizedTop})
    if (v != -1) limitsAssigned_ = true;
}

void TQorPreferences::Loaded() {
  registry_.SetRootKey(prefer::hiveOf(RegistryKey));
  registry_.OpenBaseKey();
}

void TQorPreferences::FormClose(bool hideOrFree,
                                const std::function<std::optional<WindowPlacement>()>& currentPlacement) {
  // Leaves before currentPlacement is called, so the window is not queried when nothing will be
  // stored.
  if (!KeepWindowPosition || !hideOrFree) return;
  std::string key = placementKey();
  options::savePlacement(currentPlacement(),
                         [&](std::string_view name, std::int32_t value) { WriteInteger(key, name, value); });
}

void TQorPreferences::FormShow(const std::function<void(const WindowPlacement&)>& apply) {
  if (!KeepWindowPosition) return;
  std::string key = placementKey();
  try {
    // Missing values read as 0, so a window never stored has equal left and right edges.
    options::restorePlacement([&](std::string_view name) { return ReadInteger(key, name, 0); }, apply);
  } catch (const options::RegistryError& e) {
    // Nothing was applied: the window keeps the place it has.
    std::string hive = registry_.RootKey() == platform::registry::Hive::LocalMachine ? "HKEY_LOCAL_MACHINE"
                                                                                      : "HKEY_CURRENT_USER";
    std::string path = hive + "\\SOFTWARE\\" + Company() + (App().empty() ? "" : "\\" + App()) + "\\" + key;
    throw std::runtime_error("The stored window position cannot be read: " + std::string(e.what()) + " in " + path +
                             " of the settings database " + platform::registry::databasePath() +
                             ". The window opens at its default position.");
  }
}

}  // namespace qorprefer
