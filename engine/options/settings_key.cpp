/*
 * Finds the profile in use and converts its texts to strings, numbers, flags and indent groups.
 * Reads pass through query(), whose empty result makes the caller's default take over; group
 * members go through ReadGroupMember and ReadInteger on the way. The constructor itself reads by
 * way of key_, so that member changes its meaning halfway through.
 */
#include "engine/options/settings_key.h"

#include "settings/encoding.h"
#include "settings/option_table.h"
#include "settings/store.h"

namespace engine {

namespace store = settings::store;
using platform::registry::Key;

// Opened, never created: a formatting run writes nothing to the store, and
// a missing root or profile reads as every value missing.
SettingsKey::SettingsKey() {
  key_ = Key::open(store::kHive, store::kRoot);
  // Needs key_ to be the root still. Without a root, or with a name too long for the buffer, the
  // default profile is taken.
  std::string profile = ReadString(store::kLastUserPath, store::kEngineLastUserBuffer, store::kDefaultProfile);
  // An empty name is the default profile, as the options program saves it.
  if (profile.empty()) profile = store::kDefaultProfile;
  key_ = Key::open(store::kHive, std::string(store::kRoot) + "\\" + store::profileSection(profile));
  open_ = key_.has_value();
}

std::optional<std::string> SettingsKey::query(std::string_view subkey, std::size_t size) const {
  if (!key_) return std::nullopt;
  return settings::readDefaultText(*key_, subkey, size);
}

std::string SettingsKey::ReadString(std::string_view subkey, std::size_t size, std::string_view defaultText) const {
  auto text = query(subkey, size);
  return text ? std::move(*text) : std::string(defaultText);
}

std::int32_t SettingsKey::ReadInteger(std::string_view subkey, std::int32_t defaultValue) const {
  auto text = query(subkey, store::kEngineValueBuffer);
  return text ? atolValue(*text) : defaultValue;
}

bool SettingsKey::ReadBool(std::string_view subkey, bool defaultValue) const {
  auto text = query(subkey, store::kEngineValueBuffer);
  // Compares all 32 bits: "65537" is false, although its low 16 bits are 1.
  return text ? atolValue(*text) == 1 : defaultValue;
}

std::int32_t SettingsKey::ReadGroupMember(std::string_view prefix, std::string_view suffix,
                                          std::int32_t defaultValue) const {
  std::string path(prefix);
  path += suffix;
  return ReadInteger(path, defaultValue);
}

void SettingsKey::ReadIndentGroup(IndentGroup& target, std::string_view prefix) const {
  using settings::OptionTable;
  for (int m = 0; m < settings::kGroupMemberCount; ++m) {
    auto member = static_cast<settings::GroupMember>(m);
    std::string suffix = "\\" + std::string(OptionTable::memberName(member));
    // The cast keeps the low 16 bits, so a stored "70000" becomes 4464.
    target[m] = static_cast<std::int16_t>(ReadGroupMember(prefix, suffix, OptionTable::memberDefault(member)));
  }
}

}  // namespace engine
