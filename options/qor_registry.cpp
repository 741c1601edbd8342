/*
 * Holds a position in the settings registry, made of a root key, one open key and that key's path,
 * and reads and writes typed values at it. OpenKey moves the position, and the value methods act
 * on whatever key it left current. With no key open a string reads as empty, while integer reads
 * and both kinds of write throw. The export half ignores the current key: it opens a key below the
 * root, builds the text of its subtree in memory, and touches the file system after that.
 */
#include "options/qor_registry.h"

#include <cstdio>

#include "platform/temp_folder.h"

namespace options {

// The current key was opened below the old root, so it is closed first; otherwise a relative
// OpenKey would go on working below the old root.
void TQorRegistry::SetRootKey(std::optional<Hive> root) {
  CloseKey();
  root_ = root;
}

std::optional<TQorRegistry::Key> TQorRegistry::OpenFromRoot(std::string_view path) const {
  if (!root_) return std::nullopt;
  return Key::open(*root_, path);
}

// A failed open returns false and a failed creation throws; either way the current key and its
// path stay as they were, because both are replaced at the very end.
bool TQorRegistry::OpenKey(std::string_view path, bool canCreate) {
  bool relative = path.empty() || path.front() != '\\';
  if (!relative) path.remove_prefix(1);
  std::optional<Key> base;
  if (relative && current_) base = current_;
  else if (root_) base = Key::open(*root_, "");
  if (!base) return false;
  std::optional<Key> key;
  if (canCreate) {
    key = base->createSubkey(path);
    if (!key) throw RegistryError("Failed to create key " + std::string(path));
  } else {
    key = base->openSubkey(path);
  }
  if (!key) return false;
  // Built before current_ is replaced, since current_ still tells here whether the path was
  // relative to an open key. With "A\B" current, "C" gives "A\B\C", while "\C" gives "C".
  currentPath_ = relative && current_ ? currentPath_ + "\\" + std::string(path) : std::string(path);
  current_ = std::move(key);
  return true;
}

void TQorRegistry::CloseKey() {
  current_.reset();
  currentPath_.clear();
}

bool TQorRegistry::ValueExists(std::string_view name) const { return current_ && current_->value(name).has_value(); }

// A missing value and an empty one both read as an empty string; ValueExists tells them apart.
std::string TQorRegistry::ReadString(std::string_view name) const {
  auto v = current_ ? current_->value(name) : std::nullopt;
  if (!v) return {};
  if (v->type != platform::registry::ValueType::String)
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  return v->data;
}

std::int32_t TQorRegistry::ReadInteger(std::string_view name) const {
  auto v = current_ ? current_->value(name) : std::nullopt;
  if (!v) throw RegistryError("Failed to get data for '" + std::string(name) + "'");
  // Exactly four bytes are required, which keeps the indexes 3 to 0 below in range.
  if (v->type != platform::registry::ValueType::Dword || v->data.size() != 4)
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  std::uint32_t n = 0;
  // The lowest byte is stored first, so the loop starts at the highest: 2C 01 00 00 becomes 0x12C,
  // or 300. The cast to unsigned char stops bytes from 0x80 up being sign-extended over the
  // others.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(n);
}

void TQorRegistry::WriteString(std::string_view name, std::string_view value) const {
  if (!current_ || !current_->setString(name, value))
    throw RegistryError("Failed to set data for '" + std::string(name) + "'");
}

void TQorRegistry::WriteInteger(std::string_view name, std::int32_t value) const {
  // The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF, and ReadInteger turns it back into
  // -1.
  if (!current_ || !current_->setDword(name, static_cast<std::uint32_t>(value)))
    throw RegistryError("Failed to set data for '" + std::string(name) + "'");
}

// --- export -----------------------------------------------------------------

namespace {

// Inside double quotes: backslashes and quotes escaped, the text taken up to
// its first zero byte.
std::string quoted(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

void exportKey(const platform::registry::Key& key, const std::string& displayName, std::string& out) {
  out += "\r\n[" + displayName + "]\r\n";
  using platform::registry::ValueType;
  if (auto def = key.value(""); def && def->type == ValueType::String && !def->data.empty())
    out += "@=" + quoted(def->data) + "\r\n";
  for (const auto& name : key.valueNames()) {
    if (name.empty()) continue;  // the default value, written above
    auto v = key.value(name);
    if (v && v->type == ValueType::String && !v->data.empty()) out += quoted(name) + "=" + quoted(v->data) + "\r\n";
  }
  for (const auto& name : key.subkeyNames()) {
    auto sub = key.openSubkey(name);
    // A subkey that cannot be opened is left out together with its subtree, and the export goes
    // on.
    if (sub) exportKey(*sub, displayName + "\\" + name, out);
  }
}

}  // namespace

std::optional<std::string> RegistryKeyText(const TQorRegistry& registry, std::string_view keyPath) {
  auto key = registry.OpenFromRoot(keyPath);
  if (!key) return std::nullopt;
  // The root is set at this point, or OpenFromRoot would have returned nothing.
  std::string root = registry.RootKey() == platform::registry::Hive::LocalMachine ? "HKEY_LOCAL_MACHINE\\"
                                                                                   : "HKEY_CURRENT_USER\\";
  std::string out = "REGEDIT4\r\n";
  exportKey(*key, root + std::string(keyPath), out);
  return out;
}

bool ExportRegistryKey(const TQorRegistry& registry, std::string_view keyPath, std::string_view tempFileName) {
  auto text = RegistryKeyText(registry, keyPath);
  if (!text) return false;
  // Used for the error messages; createTempFile is given the bare name.
  std::string path = platform::tempPath() + std::string(tempFileName);
  std::string why;
  std::FILE* file = platform::createTempFile(tempFileName, &why);
  if (!file) throw std::runtime_error("Cannot create file " + path + ": " + why);
  bool written = std::fwrite(text->data(), 1, text->size(), file) == text->size();
  // fclose stands first in the condition so that the file is closed even after a short write.
  // Buffered bytes may fail to reach the disk as late as this call.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("Error writing file " + path);
  return true;
}

}  // namespace options
