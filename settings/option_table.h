#pragma once
// The option table: every value of a formatting profile with its path inside
// the profile, kind, defaults, what the options dialog offers for it, and
// which side reads it. One table serves the engine and the options program,
// so both use the same path strings.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/option_ids.h"

namespace settings {

enum class Kind : std::uint8_t {
  Integer,     // signed decimal text
  Boolean,     // "1" or "0"
  ListChoice,  // position in its ValueList, from 0
  LineList,    // "{path}\Line Count", then "{path}\Line0", "{path}\Line1", ...
};

enum class ValueList : std::uint8_t {
  None,
  KeywordConversion,
  IndentCharacter,
  MoveList4,
  MoveList3,
  SingleLineList,
  MailIntegration,  // "Bug-Enh Report Mail Integration" of the IdeOptions
};

// A spin edit's bounds; both 0 means the spin accepts any number.
struct Range {
  std::int16_t low = 0;
  std::int16_t high = 0;
  bool bounded() const { return low != 0 || high != 0; }
};

struct OptionInfo {
  Option id;
  std::string_view path;        // relative to the profile key
  Kind kind;
  // What the engine takes when the profile lacks it, and so what the options
  // dialog shows then: opening the dialog and applying changes no formatting.
  std::int16_t engineDefault;
  Range range;                  // integers
  ValueList list;               // list choices
  bool hidden;                  // the dialog's control is never shown (its value is saved all the same)
  bool engineReads;             // false only for the two "General\Comments" values
  std::string_view consultedBy; // engine classes whose formatting uses it; empty: none
};

struct MemberInfo {
  bool inDialog;                // the options program writes and reads it
  ValueList list;               // option members in the dialog: their list; else None
  std::string_view label;       // the dialog's label where the member serves another role
  std::string_view consultedBy; // engine classes whose formatting uses it; empty: none
};

struct GroupInfo {
  Group id;
  std::string_view prefix;
  std::string_view word;        // X in "Move to X Line"; empty where no list shows it
  std::array<MemberInfo, kGroupMemberCount> members;
};

// Spin range of every indent member (Block, SingleLine, BeginKeyword, EndKeyword).
inline constexpr Range kMemberSpinRange{-5, 5};

struct OptionTable {
  static std::span<const OptionInfo> options();  // indexed by Option
  static std::span<const GroupInfo> groups();    // indexed by Group
  static const OptionInfo& option(Option id) { return options()[static_cast<std::size_t>(id)]; }
  static const GroupInfo& group(Group id) { return groups()[static_cast<std::size_t>(id)]; }

  // "BeginOption", "EndOption", "SingleLineOption", "Block", "SingleLine",
  // "BeginKeyword", "EndKeyword".
  static std::string_view memberName(GroupMember m);
  // Block 1, SingleLine 1, the others 0, on both sides.
  static std::int16_t memberDefault(GroupMember m);
  // The three options are list choices, the four indents integers.
  static Kind memberKind(GroupMember m);
  // "{prefix}\{member}".
  static std::string memberPath(Group g, GroupMember m);

  // The entries of a list; "Move to X Line" is spelled with the given word.
  static std::vector<std::string> listTexts(ValueList list, std::string_view word = {});

  // Every value path of a profile: the single values in table order, then
  // each group's members in member order (176).
  static std::vector<std::string> allPaths();
};

// Items of a line list.
std::string lineCountPath(std::string_view path);
std::string linePath(std::string_view path, int n);

}  // namespace settings
