#pragma once
// Layout of the settings store: every key path, value name and default that
// the engine, the expert and the options program share. All keys lie below
// HKEY_CURRENT_USER.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace settings::store {

inline constexpr platform::registry::Hive kHive = platform::registry::Hive::CurrentUser;

// The root of the store.
inline constexpr std::string_view kRoot = "SOFTWARE\\Morvane\\Quillomate";

// Text item naming the current profile (section "Preferences", item "LastUser").
inline constexpr std::string_view kPreferences = "Preferences";
inline constexpr std::string_view kLastUser = "LastUser";
inline constexpr std::string_view kLastUserPath = "Preferences\\LastUser";
// The profile every reader uses when LastUser is missing or empty.
inline constexpr std::string_view kDefaultProfile = "Default";

// One subkey per formatting profile below it.
inline constexpr std::string_view kSettings = "Settings";
// "Settings\<name>": the section of a profile's text items.
inline std::string profileSection(std::string_view profileName) {
  std::string s(kSettings);
  s += '\\';
  s += profileName;
  return s;
}

// The IdeOptions, as named values of this subkey of the root.
inline constexpr std::string_view kOptions = "Options";
// The expert spells its key this way; key names compare without regard to
// case, so it is the same key as root\Options.
inline constexpr std::string_view kExpertOptionsKey = "Software\\Morvane\\Quillomate\\Options";

// Placement of the options window, as named REG_DWORD values.
inline constexpr std::string_view kWindowPlacement = "Window Placement";
inline constexpr std::string_view kMainWindow = "MainWindow";
inline constexpr std::string_view kMainWindowPlacement = "Window Placement\\MainWindow";
// In the field order of the platform's window-placement record; each reads 0
// when missing.
inline constexpr std::array<std::string_view, 10> kPlacementValues = {
    "Flags",       "ShowCmd",    "MinPosX",      "MinPosY",      "MaxPosX",
    "MaxPosY",     "NormPosLeft", "NormPosTop",  "NormPosRight", "NormPosBottom"};

// IdeOptions: value names and the defaults a reader takes when one is missing.
namespace ide {
inline constexpr std::string_view kOptionsPath = "OptionsPath";  // REG_SZ
inline constexpr std::string_view kOptionsPathDefault = "";
inline constexpr std::string_view kUndoAfterRavarade = "UndoAfterRavarade";  // REG_DWORD 0/1
inline constexpr std::uint32_t kUndoAfterRavaradeDefault = 1;
inline constexpr std::string_view kRavaradeShortCut = "RavaradeShortCut";  // REG_SZ shortcut text
inline constexpr std::string_view kRavaradeShortCutDefault = "Ctrl+Alt+B";
inline constexpr std::string_view kOptionsShortCut = "OptionsShortCut";
inline constexpr std::string_view kOptionsShortCutDefault = "Ctrl+Alt+O";
inline constexpr std::string_view kBugShortCut = "BugShortCut";
inline constexpr std::string_view kBugShortCutDefault = "Ctrl+Alt+G";
inline constexpr std::string_view kEnhancementShortCut = "EnhancementShortCut";
inline constexpr std::string_view kEnhancementShortCutDefault = "Ctrl+Alt+E";
// REG_DWORD 0, 1 or 2: a position in the mail integration list
// (ValueList::MailIntegration in option_table.h).
inline constexpr std::string_view kMailIntegration = "Bug-Enh Report Mail Integration";
inline constexpr std::uint32_t kMailIntegrationDefault = 0;
}  // namespace ide

// Buffer sizes in bytes, terminating zero included: a stored text longer
// than size - 1 characters reads as missing.
inline constexpr std::size_t kOptionsTextBuffer = 256;    // options program, any text item
inline constexpr std::size_t kOptionsItemPathRoom = 255;  // options program, section\item
inline constexpr std::size_t kEngineValueBuffer = 150;    // engine, one profile value
inline constexpr std::size_t kEngineLastUserBuffer = 99;  // engine, the profile name

}  // namespace settings::store
