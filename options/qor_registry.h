#pragma once
// The program's registry class: a root key, one current key with its path,
// typed named values; and the export of a key with its subtree as REGEDIT4
// text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace options {

// "Invalid data type for '%s'", "Failed to create key %s",
// "Failed to set data for '%s'", "Failed to get data for '%s'".
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TQorRegistry {
 public:
  using Hive = platform::registry::Hive;
  using Key = platform::registry::Key;

  // No root key means one this system lacks: nothing opens below it.
  std::optional<Hive> RootKey() const { return root_; }
  void SetRootKey(std::optional<Hive> root);

  // A path without a leading backslash is taken below the current key when
  // one is open, else below the root key; the opened key becomes current.
  bool OpenKey(std::string_view path, bool canCreate);
  void CloseKey();
  const std::optional<Key>& CurrentKey() const { return current_; }
  const std::string& CurrentPath() const { return currentPath_; }

  // A key below the root key, whatever key is current.
  std::optional<Key> OpenFromRoot(std::string_view path) const;

  // Named values of the current key.
  bool ValueExists(std::string_view name) const;
  std::string ReadString(std::string_view name) const;
  std::int32_t ReadInteger(std::string_view name) const;
  bool ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }
  void WriteString(std::string_view name, std::string_view value) const;
  void WriteInteger(std::string_view name, std::int32_t value) const;
  void WriteBool(std::string_view name, bool value) const { WriteInteger(name, value ? 1 : 0); }

 protected:
  struct State {
    std::optional<Key> key;
    std::string path;
  };
  State saveState() const { return {current_, currentPath_}; }
  void restoreState(State s) {
    current_ = std::move(s.key);
    currentPath_ = std::move(s.path);
  }

 private:
  std::optional<Hive> root_ = Hive::CurrentUser;
  std::optional<Key> current_;
  std::string currentPath_;
};

// The REGEDIT4 text of the key keyPath (below the registry's root key) and
// all its subkeys, depth first in enumeration order: non-empty REG_SZ values
// only. Nullopt when the key does not exist.
std::optional<std::string> RegistryKeyText(const TQorRegistry& registry, std::string_view keyPath);

// Writes that text to the file `tempFileName` in the temp folder, created
// there safely (no link followed, mode 0600; an existing file is replaced).
// A missing key writes nothing and leaves an earlier file alone (false). A
// file that cannot be created or written throws std::runtime_error.
bool ExportRegistryKey(const TQorRegistry& registry, std::string_view keyPath, std::string_view tempFileName);

}  // namespace options
