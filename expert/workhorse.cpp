#include "expert/workhorse.h"

#include <cmath>
#include <stdexcept>

#include "expert/application.h"
#include "expert/build.h"
#include "expert/d4thread.h"
#include "expert/ide_utils.h"
#include "ide/shortcut.h"
#include "platform/library_file.h"
#include "platform/registry.h"
#include "settings/store.h"

namespace expert {

ide::ToolServices* gToolServices = nullptr;
TQuillomateExpert* gExpert = nullptr;

namespace {

using platform::registry::Hive;
using platform::registry::Key;
using platform::registry::ValueType;

// The engine's full path may hold at most this many characters.
constexpr std::size_t kMaxDllPath = 255;

// Typed reads as the class library does them: a value of another type is an
// error, a missing one is nullopt.
[[noreturn]] void invalidType(std::string_view name) {
  throw std::runtime_error("Invalid data type for '" + std::string(name) + "'");
}

// A missing key has every value missing.
std::optional<std::string> readString(const std::optional<Key>& key, std::string_view name) {
  auto v = key ? key->value(name) : std::nullopt;
  if (!v) return std::nullopt;
  if (v->type != ValueType::String) invalidType(name);
  return v->data;
}

std::optional<bool> readBool(const std::optional<Key>& key, std::string_view name) {
  auto v = key ? key->value(name) : std::nullopt;
  if (!v) return std::nullopt;
  if (v->type != ValueType::Dword) invalidType(name);
  return key->dword(name).value_or(0) != 0;
}

ide::ShortCut readShortCut(const std::optional<Key>& key, std::string_view name, std::string_view fallback) {
  return ide::TextToShortCut(readString(key, name).value_or(std::string(fallback)));
}

}  // namespace

void TAddInNotifier::FileNotification(int notifyCode, const std::string& fileName, bool&) {
  if (notifyCode == ide::fnFileOpening) expert_->FileNotification(fileName);
}

void TQuillomateExpert::FileNotification(const std::string&) {}

void TQuillomateExpert::ReadSettings() {
  namespace names = settings::store::ide;
  UndoAfterRavarade = false;
  OptionsPath.clear();
  RootDir.clear();
  // Read, never created: loading the expert writes nothing to the store. A
  // missing key reads as all values missing; only a store that cannot be
  // read at all stops here.
  auto options = Key::open(Hive::CurrentUser, settings::store::kExpertOptionsKey);
  if (!options && !platform::registry::ensureOpen()) return;
  OptionsPath = readString(options, names::kOptionsPath).value_or(std::string(names::kOptionsPathDefault));
  if constexpr (build::kUndoSetting)
    UndoAfterRavarade = readBool(options, names::kUndoAfterRavarade).value_or(names::kUndoAfterRavaradeDefault != 0);
  RavaradeShortCut = readShortCut(options, names::kRavaradeShortCut, names::kRavaradeShortCutDefault);
  OptionsShortCut = readShortCut(options, names::kOptionsShortCut, names::kOptionsShortCutDefault);
  BugShortCut = readShortCut(options, names::kBugShortCut, names::kBugShortCutDefault);
  EnhancementShortCut = readShortCut(options, names::kEnhancementShortCut, names::kEnhancementShortCutDefault);
  // The IDE's own key is read, never created.
  RootDir = readString(Key::open(Hive::LocalMachine, gToolServices->GetBaseRegistryKey()), "RootDir").value_or("");
}

void TQuillomateExpert::Create() {
  ReadSettings();
  Version = IdeVersion(gToolServices);
  MajorVersion = static_cast<int>(std::trunc(Version));
  if (!IsValidVersion()) {
    ShowMessage("Unable to determine Delphi Version (or invalid version) - Quillomate will not function.");
    return;
  }
  // Only an absolute installation folder counts, and a path too long for
  // the engine's room is not cut into another one.
  DllPath = RootDir + "\\bin\\" + "RAVARADE.DLL";
  bool installed = !RootDir.empty() && RootDir[0] == '/' && DllPath.size() <= kMaxDllPath &&
                   !platform::modules::libraryFile(DllPath).empty();
  if (!installed) {
    ShowMessage("Quillomate DLL Missing.\r" + DllPath + "\rReinstall Quillomate.");
    return;
  }
  if (MajorVersion != build::kIdeVersion) {
    ShowMessage(build::kWrongVersionMessage);
    return;
  }
  InstallMenuItems();
  Notifier.reset(new TAddInNotifier(this));
  gToolServices->AddNotifier(Notifier.get());
  Editor.reset();
  Module.reset();
  InputCopySize = 0;
  OutputStream.clear();
}

TQuillomateExpert::~TQuillomateExpert() {
  if constexpr (build::kShortCutRepair) StopShortCutFixer();
  if (gExpert == this) gExpert = nullptr;
  if (Notifier) gToolServices->RemoveNotifier(Notifier.get());
  for (auto* item : {&RavaradeItem, &OptionsItem, &BugItem, &EnhancementItem, &TopSeparator,
                     &BottomSeparator, &D4FixItem}) {
    if (*item) (*item)->DestroyMenuItem();
    item->reset();
  }
  Notifier.reset();
}

}  // namespace expert
