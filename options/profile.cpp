#include "options/profile.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "settings/encoding.h"
#include "settings/store.h"

namespace options {
namespace {

using settings::Group;
using settings::GroupMember;
using settings::Kind;
using settings::Option;
using settings::OptionTable;

constexpr std::array<std::string_view, settings::kOptionCount> kControls = {
    "KeywordConversionBox", "IndentCharacter", "NumberOfIndentCharsCombo", "PreserveVariableCaseCheckBox",
    "SpaceBeforeEveryOpCheckBox", "SpaceAfterEveryOpCheckBox", "CommentPrgHeaderCheckBox", "CommentPrgHeaderMemo",
    // Constructs
    "IfEncloseExprInParen", "WhileEncloseExprInParen", "WithEncloseExprInParen", "ForEncloseExprInParen",
    "RepeatEncloseExprInParen", "CaseEncloseExprInParen", "IfIndentElseSpin", "IfElseOptionCombo",
    "LineUpAssignmentsCheckBox", "AssignmentMinNumStatementsSpin", "AssignmentMaxNumSpacesSpin",
    "AssignmentCommentsStopCountingCheckBox", "AssignmentBlanksStopCountingCheckBox",
    "AssignmentModifySpacingCheckBox", "AssignmentNumSpacesBeforeOperatorSpin",
    "AssignmentNumSpacesAfterOperatorSpin",
    // VarTypes\VarSection
    "VarKeywordIndentSpin", "VarDeclarationsIndentSpin", "VarLineUpColonsCheckBox", "VarMinNumStatementsSpin",
    "VarMaxNumSpacesSpin", "VarCommentsStopCountingCheckBox", "VarBlanksStopCountingCheckBox",
    "VarModifyCommaSpacingCheckBox", "VarNumSpacesBeforeCommaSpin", "VarNumSpacesAfterCommaSpin",
    "VarModifyColonSpacingCheckBox", "VarNumSpacesBeforeColonSpin", "VarNumSpacesAfterColonSpin",
    // VarTypes\RecordSection
    "RecordKeywordIndentSpin", "RecordDeclarationsIndentSpin", "RecordLineUpColonsCheckBox",
    "RecordMinNumStatementsSpin", "RecordMaxNumSpacesSpin", "RecordCommentsStopCountingCheckBox",
    "RecordBlanksStopCountingCheckBox", "RecordModifyColonSpacingCheckBox", "RecordNumSpacesBeforeColonSpin",
    "RecordNumSpacesAfterColonSpin",
    // VarTypes\ClassSection
    "ClassDeclarationsIndentSpin", "ClassScopeIndentSpin", "ClassKeywordEndIndentSpin", "ClassLineUpColonsCheckBox",
    "ClassMinNumStatementsSpin", "ClassMaxNumSpacesSpin", "ClassCommentsStopCountingCheckBox",
    "ClassBlanksStopCountingCheckBox", "ClassModifyCommaSpacingCheckBox", "ClassNumSpacesBeforeCommaSpin",
    "ClassNumSpacesAfterCommaSpin", "ClassModifyColonSpacingCheckBox", "ClassNumSpacesBeforeColonSpin",
    "ClassNumSpacesAfterColonSpin",
    // VarTypes\ConstSection
    "ConstKeywordIndentSpin", "ConstDeclarationsIndentSpin", "ConstLineUpColonsCheckBox", "ConstMinNumStatementsSpin",
    "ConstMaxNumSpacesSpin", "ConstCommentsStopCountingCheckBox", "ConstBlanksStopCountingCheckBox",
    "ConstModifyEqualSpacingCheckBox", "ConstNumSpacesBeforeEqualSpin", "ConstNumSpacesAfterEqualSpin",
    // VarTypes\TypeSection
    "TypeKeywordIndentSpin", "TypeDeclarationsIndentSpin",
    // Segments\Uses
    "UsesKeywordIndentSpin", "UsesDeclarationsIndentSpin", "UsesModifyCommaSpacingCheckBox",
    "UsesNumSpacesBeforeCommaSpin", "UsesNumSpacesAfterCommaSpin",
};

using MemberControls = std::array<std::string_view, settings::kGroupMemberCount>;

// In member order: BeginOption, EndOption, SingleLineOption, Block,
// SingleLine, BeginKeyword, EndKeyword.
constexpr std::array<MemberControls, settings::kGroupCount> kMemberControls = {{
    MemberControls{"IFBeginOptionCombo", "IFEndOptionCombo", "IfSingleLineOptionCombo", "IfIndentBlockSpin", "IfIndentSingleSpin",
     "IfIndentBeginSpin", "IfIndentEndSpin"},
    MemberControls{"ElseBeginOptionCombo", "ElseEndOptionCombo", "ElseSingleLineOptionCombo", "ElseIndentBlockSpin",
     "ElseIndentSingleSpin", "ElseIndentBeginSpin", "ElseIndentEndSpin"},
    MemberControls{"WhileBeginOptionCombo", "WhileEndOptionCombo", "WhileSingleLineOptionCombo", "WhileIndentBlockSpin",
     "WhileIndentSingleSpin", "WhileIndentBeginSpin", "WhileIndentEndSpin"},
    MemberControls{"WithBeginOptionCombo", "WithEndOptionCombo", "WithSingleLineOptionCombo", "WithIndentBlockSpin",
     "WithIndentSingleSpin", "WithIndentBeginSpin", "WithIndentEndSpin"},
    MemberControls{"ForBeginOptionCombo", "ForEndOptionCombo", "ForSingleLineOptionCombo", "ForIndentBlockSpin",
     "ForIndentSingleSpin", "ForIndentBeginSpin", "ForIndentEndSpin"},
    MemberControls{"RepeatBeginOptionCombo", "RepeatEndOptionCombo", "RepeatSingleLineOptionCombo", "RepeatIndentBlockSpin", "", "",
     ""},
    MemberControls{"BeginBeginOptionCombo", "BeginEndOptionCombo", "", "BeginIndentBlockSpin", "", "BeginIndentBeginSpin",
     "BeginIndentEndSpin"},
    MemberControls{"CaseBeginOptionCombo", "CaseEndOptionCombo", "CaseSingleLineOptionCombo", "CaseIndentBlockSpin", "",
     "CaseIndentBeginSpin", ""},
    MemberControls{"CaseConstantBeginOptionCombo", "CaseConstantEndOptionCombo", "CaseConstantSingleLineOptionCombo",
     "CaseConstantIndentBlockSpin", "CaseConstantIndentSingleSpin", "CaseConstantIndentBeginSpin",
     "CaseConstantIndentEndSpin"},
    MemberControls{"CaseElseBeginOptionCombo", "CaseElseEndOptionCombo", "CaseElseSingleLineOptionCombo",
     "CaseElseIndentBlockSpin", "CaseElseIndentSingleSpin", "CaseElseIndentBeginSpin", "CaseElseIndentEndSpin"},
    MemberControls{"", "", "VarSingleLineOptionCombo", "", "", "", ""},
    MemberControls{"", "", "TypeSingleLineOptionCombo", "", "", "", ""},
    MemberControls{"", "", "ConstSingleLineOptionCombo", "", "", "", ""},
    MemberControls{"", "", "UsesSingleLineOptionCombo", "", "", "", ""},
}};

// One step of a load or save: a single value or a whole group.
struct Step {
  bool isGroup;
  int id;
};
constexpr Step value(Option o) { return {false, static_cast<int>(o)}; }
constexpr Step group(Group g) { return {true, static_cast<int>(g)}; }
void values(Option first, Option last, std::vector<Step>& out) {
  for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) out.push_back({false, i});
}

// The dialog's load order; saves walk it too (their order matters to nobody).
const std::vector<Step>& steps() {
  static const std::vector<Step> order = [] {
    using O = Option;
    std::vector<Step> s = {value(O::IndentCharsPerIndent),      value(O::IndentCharacter),
                           value(O::KeywordConversion),         value(O::PreserveVariableCase),
                           value(O::SpaceBeforeEveryOperator),  value(O::SpaceAfterEveryOperator),
                           value(O::UsePrgHeaderComment),       value(O::PrgHeaderComment),
                           value(O::IfEncloseExpression),       value(O::IfElse),
                           value(O::IfElseOption),              group(Group::If),
                           group(Group::Else),                  group(Group::For),
                           value(O::ForEncloseExpression),      group(Group::While),
                           value(O::WhileEncloseExpression),    group(Group::With),
                           value(O::WithEncloseExpression),     group(Group::Repeat),
                           value(O::RepeatEncloseExpression),   group(Group::Begin),
                           group(Group::Case),                  group(Group::CaseConstants),
                           group(Group::CaseElse),              value(O::CaseEncloseExpression)};
    values(O::AssignmentLineUp, O::AssignmentSpacesAfter, s);
    values(O::VarKeywordIndent, O::VarColonSpacesAfter, s);
    s.push_back(group(Group::Var));
    values(O::TypeKeywordIndent, O::TypeDeclarationIndent, s);
    s.push_back(group(Group::Type));
    values(O::RecordKeywordIndent, O::RecordColonSpacesAfter, s);
    values(O::ClassDeclarationIndent, O::ClassColonSpacesAfter, s);
    values(O::ConstKeywordIndent, O::ConstEqualSpacesAfter, s);
    s.push_back(group(Group::Const));
    values(O::UsesKeywordIndent, O::UsesCommaSpacesAfter, s);
    s.push_back(group(Group::Uses));
    return s;
  }();
  return order;
}

// The order ReadIndentGroup reads the members in.
constexpr std::array<GroupMember, settings::kGroupMemberCount> kReadOrder = {
    settings::Block,       settings::SingleLine, settings::BeginKeyword,    settings::EndKeyword,
    settings::BeginOption, settings::EndOption,  settings::SingleLineOption};

std::size_t listSize(settings::ValueList list) { return OptionTable::listTexts(list).size(); }

// A stored position outside its list leaves the list's entry as it was.
void selectIfListed(ProfileControls& controls, std::string_view name, std::int32_t index,
                    settings::ValueList list) {
  if (index >= 0 && static_cast<std::size_t>(index) < listSize(list)) controls.setItemIndex(name, index);
}

// Memo lines beyond the store's 255 characters are cut, on a character
// boundary.
std::string storableLine(std::string line) {
  if (line.size() <= 255) return line;
  std::size_t cut = 255;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  return line;
}

// A number as the dialog reads it. A stored text that is no integer is read
// as the engine reads it, so its control shows what the engine formats with;
// it is recorded, and the load goes on.
std::int32_t readNumber(prefer::TPreferences& prefs, const std::string& section, std::string_view path,
                        std::int32_t fallback, bool boolean, std::vector<UnreadableValue>& unreadable) {
  try {
    return boolean ? std::int32_t{prefs.ReadBool(section, path, fallback != 0)}
                   : prefs.ReadInteger(section, path, fallback);
  } catch (const settings::ConversionError&) {
    std::string text = prefs.ReadString(section, path, "");
    unreadable.push_back({std::string(path), text});
    // The engine reads a text that does not fit its buffer as missing.
    if (text.size() >= settings::store::kEngineValueBuffer) return fallback;
    std::int32_t n = settings::atolValue(text);
    return boolean ? std::int32_t{n == 1} : std::int32_t{static_cast<std::int16_t>(n)};
  }
}

void loadValue(prefer::TPreferences& prefs, const std::string& section, Option id, ProfileControls& controls,
               std::vector<UnreadableValue>& unreadable) {
  const auto& o = OptionTable::option(id);
  std::string_view name = controlName(id);
  switch (o.kind) {
    case Kind::Integer:
      controls.setSpinValue(name, spinShown(readNumber(prefs, section, o.path, o.engineDefault, false, unreadable),
                                            o.range));
      break;
    case Kind::Boolean:
      controls.setChecked(name, readNumber(prefs, section, o.path, o.engineDefault, true, unreadable) != 0);
      break;
    case Kind::ListChoice:
      selectIfListed(controls, name, readNumber(prefs, section, o.path, o.engineDefault, false, unreadable), o.list);
      break;
    case Kind::LineList:
      controls.setLines(name, ReadProfileLines(prefs, section, o.path, unreadable));
      break;
  }
}

void saveValue(prefer::TPreferences& prefs, const std::string& section, Option id, const ProfileControls& controls) {
  const auto& o = OptionTable::option(id);
  std::string_view name = controlName(id);
  switch (o.kind) {
    case Kind::Integer:
      prefs.WriteInteger(section, o.path, spinNumber(controls.spinText(name), o.range));
      break;
    case Kind::Boolean:
      prefs.WriteBool(section, o.path, controls.checked(name));
      break;
    case Kind::ListChoice:
      prefs.WriteInteger(section, o.path, controls.itemIndex(name));
      break;
    case Kind::LineList:
      WriteProfileLines(prefs, section, o.path, controls.lines(name));
      break;
  }
}

void loadGroup(prefer::TPreferences& prefs, const std::string& section, Group g, ProfileControls& controls,
               std::vector<UnreadableValue>& unreadable) {
  auto members = ReadIndentGroup(prefs, section, g, unreadable);
  const auto& info = OptionTable::group(g);
  for (int m = 0; m < settings::kGroupMemberCount; ++m) {
    auto member = static_cast<GroupMember>(m);
    std::string_view name = memberControlName(g, member);
    if (name.empty()) continue;
    if (OptionTable::memberKind(member) == Kind::ListChoice)
      selectIfListed(controls, name, members[m], info.members[m].list);
    else
      controls.setSpinValue(name, spinShown(members[m], settings::kMemberSpinRange));
  }
}

void saveGroup(prefer::TPreferences& prefs, const std::string& section, Group g, const ProfileControls& controls) {
  for (int m = 0; m < settings::kGroupMemberCount; ++m) {
    auto member = static_cast<GroupMember>(m);
    std::string_view name = memberControlName(g, member);
    if (name.empty()) continue;
    std::int32_t v = OptionTable::memberKind(member) == Kind::ListChoice
                         ? controls.itemIndex(name)
                         : spinNumber(controls.spinText(name), settings::kMemberSpinRange);
    prefs.WriteInteger(section, OptionTable::memberPath(g, member), v);
  }
}

}  // namespace

std::string_view controlName(Option id) { return kControls[static_cast<std::size_t>(id)]; }

ControlKind controlKind(Option id) {
  const auto& o = OptionTable::option(id);
  switch (o.kind) {
    case Kind::Integer:
      return ControlKind::Spin;
    case Kind::Boolean:
      return ControlKind::CheckBox;
    case Kind::ListChoice:
      return o.list == settings::ValueList::IndentCharacter ? ControlKind::RadioGroup : ControlKind::DropDown;
    case Kind::LineList:
      break;
  }
  return ControlKind::Memo;
}

std::string_view memberControlName(Group g, GroupMember m) {
  return kMemberControls[static_cast<std::size_t>(g)][m];
}

std::vector<std::string_view> profileControlNames() {
  std::vector<std::string_view> names(kControls.begin(), kControls.end());
  for (const auto& group : kMemberControls)
    for (auto name : group)
      if (!name.empty()) names.push_back(name);
  return names;
}

std::int32_t spinNumber(std::string_view text, settings::Range range) {
  std::string s(text);
  const char* begin = s.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  bool number = end != begin && *end == '\0' && std::isfinite(d) && s.find_first_of("xXpP") == std::string::npos;
  if (!number) return range.low;
  d = std::trunc(d);
  d = std::clamp(d, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(d);
}

std::int32_t spinShown(std::int32_t value, settings::Range range) {
  if (!range.bounded()) return value;
  return std::clamp<std::int32_t>(value, range.low, range.high);
}

std::size_t maxProfileNameLength() {
  std::size_t longest = 0;
  for (const auto& path : OptionTable::allPaths()) longest = std::max(longest, path.size());
  std::size_t room = settings::store::kOptionsItemPathRoom;
  std::size_t fixed = settings::store::kSettings.size() + 2;  // "Settings\" and the "\" before the path
  return std::min(room - fixed - longest, settings::store::kEngineLastUserBuffer - 1);
}

std::string profileNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.find('\\') != std::string_view::npos) return "it holds a backslash";
  if (name.size() > maxProfileNameLength())
    return "it is longer than " + std::to_string(maxProfileNameLength()) + " characters";
  return {};
}

CurrentProfile readCurrentProfile(prefer::TPreferences& prefs) {
  namespace store = settings::store;
  CurrentProfile current{std::string(store::kDefaultProfile), {}};
  auto instead = [&](const std::string& what, const std::string& why) {
    current.problem = what + " in Preferences\\LastUser cannot be a profile name: " + why + ". The profile \"" +
                      current.name + "\" is used instead.";
  };
  // A text too long for the read comes back as the fallback; two different
  // fallbacks tell it from a stored text.
  std::string name = prefs.ReadString(store::kPreferences, store::kLastUser, "\n");
  if (name == "\n" && prefs.ReadString(store::kPreferences, store::kLastUser, "") != "\n") {
    std::vector<std::string> items;
    prefs.ReadSection(store::kPreferences, items);
    bool stored = std::any_of(items.begin(), items.end(), [](const std::string& item) {
      return ::strcasecmp(item.c_str(), std::string(store::kLastUser).c_str()) == 0;
    });
    if (stored)
      instead("The profile name", "it is longer than " + std::to_string(store::kOptionsTextBuffer - 1) +
                                      " characters");
    return current;
  }
  if (name.empty()) return current;
  std::string why = profileNameProblem(name);
  if (why.empty()) {
    current.name = name;
    return current;
  }
  // A long name is cut, on a character boundary, to keep the message short.
  std::string shown = name;
  if (shown.size() > 40) {
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  instead("The profile name \"" + shown + "\"", why);
  return current;
}

std::string currentProfileName(prefer::TPreferences& prefs) { return readCurrentProfile(prefs).name; }

std::array<std::int16_t, settings::kGroupMemberCount> ReadIndentGroup(prefer::TPreferences& prefs,
                                                                       std::string_view section, Group g,
                                                                       std::vector<UnreadableValue>& unreadable) {
  std::array<std::int16_t, settings::kGroupMemberCount> members{};
  std::string sectionText(section);
  for (GroupMember m : kReadOrder) {
    members[m] = OptionTable::memberDefault(m);
    // Members without a control are left to the engine's default: the
    // dialog neither shows nor writes them, so their stored text is not its
    // business.
    if (memberControlName(g, m).empty()) continue;
    members[m] = static_cast<std::int16_t>(readNumber(prefs, sectionText, OptionTable::memberPath(g, m),
                                                      OptionTable::memberDefault(m), false, unreadable));
  }
  return members;
}

void WriteProfileLines(prefer::TPreferences& prefs, std::string_view section, std::string_view name,
                       const std::vector<std::string>& lines) {
  prefs.WriteInteger(section, settings::lineCountPath(name), static_cast<std::int32_t>(lines.size()));
  for (std::size_t n = 0; n < lines.size(); ++n)
    prefs.WriteString(section, settings::linePath(name, static_cast<int>(n)), storableLine(lines[n]));
}

std::vector<std::string> ReadProfileLines(prefer::TPreferences& prefs, std::string_view section,
                                          std::string_view name, std::vector<UnreadableValue>& unreadable) {
  std::int32_t count = readNumber(prefs, std::string(section), settings::lineCountPath(name), 0, false, unreadable);
  std::vector<std::string> lines;
  // A memo line never holds a line break, so this default marks a missing
  // line: a count stored by other means far beyond the lines that exist
  // ends at the first missing one instead of reading on for millions.
  constexpr std::string_view kMissing = "\n";
  for (std::int32_t n = 0; n < count; ++n) {
    std::string line = prefs.ReadString(section, settings::linePath(name, n), kMissing);
    if (line == kMissing) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<UnreadableValue> LoadProfile(prefer::TPreferences& prefs, std::string_view profileName,
                                         ProfileControls& controls) {
  std::vector<UnreadableValue> unreadable;
  for (const Step& step : steps()) {
    std::string section = settings::store::profileSection(profileName);
    if (step.isGroup)
      loadGroup(prefs, section, static_cast<Group>(step.id), controls, unreadable);
    else
      loadValue(prefs, section, static_cast<Option>(step.id), controls, unreadable);
  }
  return unreadable;
}

void SaveProfile(prefer::TPreferences& prefs, std::string_view profileName, const ProfileControls& controls) {
  for (const Step& step : steps()) {
    std::string section = settings::store::profileSection(profileName);
    if (step.isGroup)
      saveGroup(prefs, section, static_cast<Group>(step.id), controls);
    else
      saveValue(prefs, section, static_cast<Option>(step.id), controls);
  }
}

}  // namespace options
