/*
 * Keeps settings as text items in the registry or in an INI file, behind one set of read and write
 * calls. TPreferences holds the choice of store; each setter closes the store, and the next call
 * that needs one opens it again through StoreOpen. The calls then go to the Store it owns, while
 * registry_ points at the same object when it is the registry store and decides whether the
 * registry-only calls can answer. Copying and erasing check their paths first, because a bad path
 * can reach far beyond the section meant.
 */
#include "options/prefer.h"

#include <algorithm>

#include "options/ini_file.h"
#include "settings/encoding.h"

namespace prefer {

using platform::registry::Hive;
using platform::registry::Key;

// The two roots without a hive give nullopt, which leaves TWindowsRegistry without a key: its
// reads give the fallback and its writes do nothing.
std::optional<Hive> hiveOf(TRegistryKey key) {
  switch (key) {
    case TRegistryKey::pCURRENT_USER:
      return Hive::CurrentUser;
    case TRegistryKey::pLOCAL_MACHINE:
      return Hive::LocalMachine;
    case TRegistryKey::pCLASSES_ROOT:
    case TRegistryKey::pUSERS:
      break;
  }
  return std::nullopt;
}

// The text a, NUL, b comes out as 'a\0b' (\0: a NUL byte); the remark is added once, however many
// NUL bytes there are.
std::string quotedText(std::string_view text) {
  std::string out = "'";
  bool nul = false;
  for (char c : text) {
    if (c == '\0') {
      out += "\\0";
      nul = true;
    } else {
      out += c;
    }
  }
  return out + "'" + (nul ? " (\\0: a NUL byte)" : "");
}

std::string storedValueText(const platform::registry::Value& v) {
  using platform::registry::ValueType;
  if (v.type == ValueType::String) return "a text " + quotedText(v.data);
  // A DWORD whose data is not exactly four bytes falls through to the binary wording, so the loop
  // below never reads past the end.
  if (v.type == ValueType::Dword && v.data.size() == 4) {
    std::uint32_t n = 0;
    // The lowest byte is stored first, so the loop starts at the last one: 07 01 00 00 gives 0, 0,
    // 1 and then 1 * 256 + 7 = 263.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    return "a number (REG_DWORD " + std::to_string(n) + ")";
  }
  return "binary data (" + std::to_string(v.data.size()) + " bytes)";
}

// --- registry store --------------------------------------------------------

TWindowsRegistry::TWindowsRegistry(std::string_view company, std::string_view app, TRegistryKey rootKey)
    : app_(app), company_(company) {
  // key_ stays empty for a root without a hive, so the methods below test it before use. app_ and
  // company_ are already set here, since the body runs after the initializers.
  if (auto hive = hiveOf(rootKey)) key_ = Key::create(*hive, "SOFTWARE\\" + company_ + "\\" + app_);
}

std::string TWindowsRegistry::ReadString(std::string_view section, std::string_view ident, std::string_view fallback) {
  if (!key_) return std::string(fallback);
  // An item that is missing and a text of more than 255 characters both come back as the fallback;
  // StoredText reaches the longer ones.
  auto text = settings::readTextItem(*key_, section, ident);
  return text ? *text : std::string(fallback);
}

std::optional<std::string> TWindowsRegistry::StoredText(std::string_view section, std::string_view ident) const {
  if (!key_) return std::nullopt;
  return key_->subkeyDefault(settings::itemPath(section, ident));
}

std::optional<std::string> TWindowsRegistry::StoredOtherType(std::string_view section, std::string_view ident) const {
  if (!key_) return std::nullopt;
  // An item is a key of its own and its content is that key's unnamed value, hence the empty name
  // in the next line.
  auto item = key_->openSubkey(settings::itemPath(section, ident));
  auto v = item ? item->value("") : std::nullopt;
  if (!v || v->type == platform::registry::ValueType::String) return std::nullopt;
  return storedValueText(*v);
}

std::int32_t TWindowsRegistry::ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) {
  if (!key_) return fallback;
  auto text = settings::readTextItem(*key_, section, ident);
  // The fallback covers only an item that reads as missing; a stored text that is no number throws
  // out of the conversion instead.
  return text ? settings::textToInteger(*text) : fallback;
}

bool TWindowsRegistry::ReadBool(std::string_view section, std::string_view ident, bool fallback) {
  if (!key_) return fallback;
  auto text = settings::readTextItem(*key_, section, ident);
  return text ? settings::textToBool(*text) : fallback;
}

void TWindowsRegistry::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // A path with an empty part ("Settings\" + "" + "\General\...") is
  // refused by the registry, and so not written.
  if (key_) settings::writeTextItem(*key_, section, ident, value);
}

void TWindowsRegistry::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  // Going through WriteString stores the number as text, -42 as "-42", and drops an unusable path
  // in the same way.
  WriteString(section, ident, settings::integerToText(value));
}

void TWindowsRegistry::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, settings::boolToText(value));
}

void TWindowsRegistry::ReadSection(std::string_view section, std::vector<std::string>& strings) {
  // Cleared before the checks, so the caller's old entries go even when the section does not
  // exist.
  strings.clear();
  if (!key_) return;
  auto sub = key_->openSubkey(section);
  if (!sub) return;
  for (auto& name : sub->subkeyNames()) {
    if (name.size() > 255) break;  // the enumeration buffer's limit ends the list
    strings.push_back(std::move(name));
  }
}

namespace {
// True for an empty path and for one with an empty part: "A\", "A\\B".
bool hasEmptyPart(std::string_view path) {
  // Each turn looks at one part, from start to the next backslash or the end. For "A\" the first
  // part is A; then start is 2, which is also the length, so the second part is empty.
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('\\', start);
    if ((end == std::string_view::npos ? path.size() : end) == start) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}
}  // namespace

void TWindowsRegistry::EraseSection(std::string_view section) {
  // The registry skips empty path parts, so "Settings\" followed by an empty
  // profile name would name "Settings" itself and take every profile with it.
  if (!key_ || hasEmptyPart(section)) return;
  key_->deleteSubkey(section);
}

namespace {
// False when a part of the copy failed.
bool copyKey(const Key& from, const Key& to) {
  bool ok = true;
  for (const auto& name : from.valueNames()) {
    auto v = from.value(name);
    // ok stands last so that an earlier failure does not keep the later values from being copied,
    // yet is still reported.
    ok = v && to.setValue(name, *v) && ok;
  }
  for (const auto& name : from.subkeyNames()) {
    auto sub = from.openSubkey(name);
    auto copy = sub ? to.createSubkey(name) : std::nullopt;
    // The recursion needs a target outside the source, or it would go on copying its own copy;
    // CopySection makes sure of that beforehand.
    ok = copy && copyKey(*sub, *copy) && ok;
  }
  return ok;
}

// Whether the key at `inner` is the key at `outer` or lies below it; key
// names compare without regard to (ASCII) case. Neither has an empty part.
bool sameOrBelow(std::string_view inner, std::string_view outer) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The last test keeps apart names that only begin alike: "Settings\AB" starts with "Settings\A",
  // but its character at index 10 is B and not a backslash.
  return inner.size() >= outer.size() &&
         std::equal(outer.begin(), outer.end(), inner.begin(), [&](char a, char b) { return lower(a) == lower(b); }) &&
         (inner.size() == outer.size() || inner[outer.size()] == '\\');
}
}  // namespace

bool TWindowsRegistry::ItemStored(std::string_view section, std::string_view ident) const {
  return key_ && key_->openSubkey(settings::itemPath(section, ident)).has_value();
}

bool TWindowsRegistry::CopySection(std::string_view from, std::string_view to) {
  if (!key_ || hasEmptyPart(from) || hasEmptyPart(to)) return false;
  // Onto itself it is its own copy already: deleting the target first would
  // delete the source.
  if (from.size() == to.size() && sameOrBelow(from, to)) return true;
  // One within the other, the copy would delete its source, or copy into
  // itself without end.
  if (sameOrBelow(from, to) || sameOrBelow(to, from)) return false;
  // The source is opened before the target is deleted but judged after it, because a missing
  // source must still clear the target and counts as success.
  auto source = key_->openSubkey(from);
  if (key_->openSubkey(to) && !key_->deleteSubkey(to)) return false;
  if (!source) return true;
  auto target = key_->createSubkey(to);
  return target && copyKey(*source, *target);
}

// --- the component ---------------------------------------------------------

TPreferences::TPreferences(bool ownerIsForm) : KeepWindowPosition(ownerIsForm) {}

TPreferences::~TPreferences() { CloseStore(); }

void TPreferences::SetApp(std::string_view app) {
  // The open store belongs to the old name, so it goes, and the next StoreOpen builds one for the
  // new name. The setters below follow the same pattern.
  CloseStore();
  app_ = app;
}

void TPreferences::SetCompany(std::string_view company) {
  CloseStore();
  company_ = company;
}

void TPreferences::SetPreference(TStoragePref p) {
  CloseStore();
  preference_ = p;
}

void TPreferences::SetRegistryKey(TRegistryKey k) {
  CloseStore();
  registryKey_ = k;
}

void TPreferences::SetIniFileName(std::string_view name) {
  CloseStore();
  iniFileName_ = name;
  // A dot anywhere counts: "my.cfg" stays as it is, "Test" becomes "Test.ini".
  if (name.find('.') == std::string_view::npos) iniFileName_ += ".ini";
}

void TPreferences::CloseStore() {
  // registry_ points at the object store_ owns, so the two are always cleared together; a pointer
  // left behind would dangle.
  store_.reset();
  registry_ = nullptr;
}

void TPreferences::OpenStore() {
  CloseStore();
  // Automatic choice: the INI file only on systems without a registry, which
  // this one is not.
  if (preference_ == TStoragePref::pIniFile) {
    if (!iniFileName_.empty()) store_ = std::make_unique<IniFile>(iniFileName_);
    return;
  }
  // pAuto and pRegistry both come here. Both names are parts of the key's path, so with either one
  // empty no store is made.
  if (app_.empty() || company_.empty()) return;
  auto registry = std::make_unique<TWindowsRegistry>(company_, app_, registryKey_);
  // The plain pointer is taken before the move, which leaves registry empty.
  registry_ = registry.get();
  store_ = std::move(registry);
}

bool TPreferences::StoreOpen() {
  // While no store can be opened this is tried again at each call, so setting the missing name
  // later is enough.
  if (!store_) OpenStore();
  return store_ != nullptr;
}

std::string TPreferences::ReadString(std::string_view section, std::string_view ident, std::string_view fallback) {
  // The fallback counts only with an open store; without one the result is an empty text, and 0 or
  // false in the two reads below.
  return StoreOpen() ? store_->ReadString(section, ident, fallback) : std::string();
}

std::int32_t TPreferences::ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) {
  return StoreOpen() ? store_->ReadInteger(section, ident, fallback) : 0;
}

bool TPreferences::ReadBool(std::string_view section, std::string_view ident, bool fallback) {
  return StoreOpen() ? store_->ReadBool(section, ident, fallback) : false;
}

void TPreferences::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  if (StoreOpen()) store_->WriteString(section, ident, value);
}

void TPreferences::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  if (StoreOpen()) store_->WriteInteger(section, ident, value);
}

void TPreferences::WriteBool(std::string_view section, std::string_view ident, bool value) {
  if (StoreOpen()) store_->WriteBool(section, ident, value);
}

void TPreferences::ReadSection(std::string_view section, std::vector<std::string>& strings) {
  if (StoreOpen()) store_->ReadSection(section, strings);
}

void TPreferences::EraseSection(std::string_view section) {
  if (StoreOpen()) store_->EraseSection(section);
}

std::optional<std::string> TPreferences::StoredText(std::string_view section, std::string_view ident) {
  // StoreOpen has to run before registry_ is tested, because opening the store is what sets it.
  if (!StoreOpen() || !registry_) return std::nullopt;
  return registry_->StoredText(section, ident);
}

std::optional<std::string> TPreferences::StoredOtherType(std::string_view section, std::string_view ident) {
  if (!StoreOpen() || !registry_) return std::nullopt;
  return registry_->StoredOtherType(section, ident);
}

bool TPreferences::ItemStored(std::string_view section, std::string_view ident) {
  return StoreOpen() && registry_ && registry_->ItemStored(section, ident);
}

bool TPreferences::CopySection(std::string_view from, std::string_view to) {
  return StoreOpen() && registry_ && registry_->CopySection(from, to);
}

std::string TPreferences::GetKeyPath() {
  if (!registry_) return {};
  return "Software\\" + registry_->Company() + "\\" + registry_->App();
}

std::string TPreferences::placementSection() const {
  // Callers run StoreOpen first, since the separator depends on registry_. For a window W the
  // section is the nested key Window Placement\W in the registry, and Window Placement-W in an INI
  // file.
  return std::string("Window Placement") + (registry_ ? "\\" : "-") + WindowName;
}

void TPreferences::FormClose(bool hideOrFree,
                             const std::function<std::optional<WindowPlacement>()>& currentPlacement) {
  // The cheap tests come first, so a close that keeps nothing neither opens a store nor asks for
  // the placement.
  if (!KeepWindowPosition || !hideOrFree || !StoreOpen()) return;
  std::string section = placementSection();
  options::savePlacement(currentPlacement(),
                         [&](std::string_view name, std::int32_t value) { WriteInteger(section, name, value); });
}

void TPreferences::FormShow(const std::function<void(const WindowPlacement&)>& apply) {
  if (!KeepWindowPosition || !StoreOpen()) return;
  std::string section = placementSection();
  // A missing number reads as 0, and restorePlacement decides from the numbers whether apply is
  // called.
  options::restorePlacement([&](std::string_view name) { return ReadInteger(section, name, 0); }, apply);
}

}  // namespace prefer
