#pragma once
// Opens the current profile's key in the settings store and reads its text
// items the way the engine does: fixed buffer sizes, and the C library's atol
// for numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/options/format_options.h"
#include "platform/registry.h"
#include "settings/encoding.h"

namespace engine {

// What atol makes of a text (settings/encoding.h).
using settings::atolValue;

class SettingsKey {
 public:
  // Reads the profile name from the root's "Preferences\LastUser" and opens
  // Settings\<profile>; creates nothing.
  SettingsKey();
  virtual ~SettingsKey() = default;
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  // The profile key is open; while false (no such key, or a store that
  // cannot be read) every read gives its default.
  bool isOpen() const { return open_; }

  // The default text of the named subkey, read into a buffer of `size` bytes
  // (terminating zero included); a missing key or a text that does not fit
  // gives the default text.
  std::string ReadString(std::string_view subkey, std::size_t size, std::string_view defaultText) const;
  // 32 bits, as atol gives them; the caller keeps the low 16.
  std::int32_t ReadInteger(std::string_view subkey, std::int32_t defaultValue) const;
  // True exactly when the text converts to 1.
  bool ReadBool(std::string_view subkey, bool defaultValue) const;
  // ReadInteger of prefix + suffix; the suffixes begin with the backslash.
  std::int32_t ReadGroupMember(std::string_view prefix, std::string_view suffix, std::int32_t defaultValue) const;
  // All seven members, Block and SingleLine defaulting to 1, the others to 0.
  void ReadIndentGroup(IndentGroup& target, std::string_view prefix) const;

 private:
  std::optional<std::string> query(std::string_view subkey, std::size_t size) const;

  bool open_ = false;
  // First the root, then the profile key.
  std::optional<platform::registry::Key> key_;
};

}  // namespace engine
