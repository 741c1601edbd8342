/*
 * Moves a formatter profile between the preferences store and the options dialog's controls.
 * Loading and saving walk the same list of steps, each a single option or a group of indent
 * settings, and tables give the control for each. Loading goes through ValueReader, which also
 * lists the stored values a control cannot show as they are. SaveProfile needs that list to leave
 * such values alone unless the user changed their control; SaveProfileAs copies the whole section
 * first and then writes only what was changed or is missing. The rest picks the current profile
 * and checks names.
 */
#include "options/profile.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "settings/encoding.h"
#include "settings/store.h"

namespace options {
namespace {

using settings::Group;
using settings::GroupMember;
using settings::Kind;
using settings::Option;
using settings::OptionTable;

// Indexed by the number of the Option, so the order here must be the order of that enum. A name
// too many does not compile, but a name too few leaves an empty one at the end.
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
  // Tells which enum id was made from; saveControls and LoadProfile cast it back accordingly.
  bool isGroup;
  int id;
};
constexpr Step value(Option o) { return {false, static_cast<int>(o)}; }
constexpr Step group(Group g) { return {true, static_cast<int>(g)}; }
// Takes in both ends and every number between them. An option added to the enum inside such a
// range is loaded and saved without more work; one added outside needs a step of its own in
// steps().
void values(Option first, Option last, std::vector<Step>& out) {
  for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) out.push_back({false, i});
}

// The dialog's load order; saves walk it too (their order matters to nobody).
const std::vector<Step>& steps() {
  // Built once, at the first call, and shared by reference after that.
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
    // From here on whole runs of options are added, with each group placed after the run it
    // belongs to.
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

// Memo lines beyond the store's 255 characters are cut, on a character
// boundary.
std::string storableLine(const std::string& line) { return std::string(startWithin(line, 255)); }

// The entry an out-of-list number acts as in the formatter, by how its
// readers test it: the keyword case takes any other number as Lower Case;
// the begin keyword's four-way choice does nothing for one it does not know;
// the three-way line moves start a line for anything but 0 ("Only Token On
// Line" only for 2); a single statement is joined for anything but 0 and 1.
std::size_t outOfListEntry(settings::ValueList list) {
  // The results are positions in the list's texts, counted from 0. choice uses them as an index
  // without a further check, so they must stay within the list if its texts change.
  switch (list) {
    case settings::ValueList::KeywordConversion:
      return 3;
    case settings::ValueList::MoveList4:
      return 0;
    case settings::ValueList::MoveList3:
      return 1;
    case settings::ValueList::SingleLineList:
      return 2;
    default:
      return 0;
  }
}

// An ampersand marks the access key in a control's caption and has no place in a message: "Lo&wer"
// becomes "Lower".
std::string withoutAccelerator(std::string text) {
  std::erase(text, '&');
  return text;
}

// One value as the dialog shows it: what it reads of the store, and the
// note for a value its control cannot show as stored.
class ValueReader {
 public:
  // Keeps references to prefs and unshown, so both must outlive the reader; the notes go straight
  // into the caller's list.
  ValueReader(prefer::TPreferences& prefs, std::string section, std::vector<UnshownValue>& unshown)
      : prefs_(prefs), section_(std::move(section)), unshown_(unshown) {}

  // For a control of the given kind; `consulted`: the formatter uses it.
  std::int32_t spin(std::string_view path, std::string_view control, std::int32_t fallback, settings::Range range,
                    bool consulted) {
    // The field starts from the number the formatter would use, not from the text, so the dialog
    // shows what really takes effect.
    auto v = read(path, fallback, false);
    std::int32_t shown = spinShown(v.engine, range);
    // A note is due when the text is no plain integer or means another number than the field
    // shows. For "12abc" the formatter takes 12 while strict stays empty; "70000" is cut to 4464
    // by the 16 bits.
    if (v.stored && (!v.strict || *v.strict != shown))
      note(path, v, control,
           (consulted ? "the formatter uses " + std::to_string(v.engine) : std::string(kNotUsed)) +
               "; the field shows " + std::to_string(shown));
    return shown;
  }
  bool check(std::string_view path, std::string_view control, bool fallback, bool consulted) {
    auto v = read(path, fallback, true);
    bool on = v.engine != 0;
    // A stored 2 gives engine 0 and a clear box, and is noted because 2 is not 0; a stored 0 or 1
    // matches its box and is not.
    if (v.stored && (!v.strict || *v.strict != std::int32_t{on}))
      note(path, v, control,
           (consulted ? std::string("the formatter takes it as ") + (on ? "on" : "off") : std::string(kNotUsed)) +
               "; the box is " + (on ? "checked" : "clear"));
    return on;
  }
  // The list position to show, -1 for none.
  int choice(std::string_view path, std::string_view control, std::int32_t fallback,
             const std::vector<std::string>& entries, settings::ValueList list, bool consulted) {
    // A number outside the list leaves the control without a choice, and the note then names the
    // entry the formatter acts on. A number can also be in the list and still be noted: "65537" is
    // cut to 1, so entry 1 is shown although the text says something else.
    auto v = read(path, fallback, false);
    bool listed = v.engine >= 0 && static_cast<std::size_t>(v.engine) < entries.size();
    int shown = listed ? v.engine : -1;
    if (v.stored && (!listed || !v.strict || *v.strict != shown)) {
      std::string reading(kNotUsed);
      if (consulted) {
        std::size_t actsAs = listed ? static_cast<std::size_t>(v.engine) : outOfListEntry(list);
        reading = "the formatter takes it as " + withoutAccelerator(entries[actsAs]);
      }
      note(path, v, control,
           reading + (listed ? "; the list shows " + withoutAccelerator(entries[static_cast<std::size_t>(shown)])
                             : std::string("; the list shows no choice")));
    }
    return shown;
  }
  std::vector<std::string> lines(std::string_view path, std::string_view control) {
    // The count is stored apart from the lines, and its path stands for the whole memo in the
    // notes and when saving.
    std::string countPath = settings::lineCountPath(path);
    auto v = read(countPath, 0, false);
    std::vector<std::string> out;
    // A memo line never holds a line break, so this default marks a missing
    // line: a count stored by other means far beyond the lines that exist
    // ends at the first missing one instead of reading on for millions.
    constexpr std::string_view kMissing = "\n";
    // The formatter does not read the count: the dialog takes all 32 bits.
    std::int32_t count = v.strict.value_or(v.engine);
    std::string why;
    for (std::int32_t n = 0; n < count; ++n) {
      std::string line = prefs_.ReadString(section_, settings::linePath(path, n), kMissing);
      // A line over the read limit comes back as the default too, so it ends the list like a
      // missing one.
      if (line == kMissing) {
        why = "Line" + std::to_string(n) + " is missing or longer than 255 bytes";
        break;
      }
      // Such a line is still shown, but it is noted because a memo would turn it into two; the
      // first one found gives the reason.
      if (why.empty() && line.find('\n') != std::string::npos)
        why = "Line" + std::to_string(n) + " holds a line break";
      out.push_back(std::move(line));
    }
    if (v.stored) {
      // A fault in the count itself replaces a reason found in the lines, as it explains what is
      // shown better.
      if (!v.otherType.empty()) why = "it is " + v.otherType + ", not a text";
      else if (!v.strict) why = "it is no number";
      else if (*v.strict < 0) why = "it is below 0";
      if (!why.empty()) {
        // Kept as a whole: the count and every line as stored.
        note(countPath, v, control,
             std::string(kNotUsed) + "; the comment shows " + std::to_string(out.size()) +
                 (out.size() == 1 ? " line" : " lines") + " (" + why + ")");
        // back() is the note just added, so this has to come before linesBeyond adds more.
        // SaveProfile writes these lines back together with the count.
        for (std::size_t n = 0; n < out.size(); ++n)
          unshown_.back().alsoKept.emplace_back(settings::linePath(path, static_cast<int>(n)), out[n]);
      }
    }
    // A count below 0 acts as 0 here, so that every stored line is reported as beyond it.
    linesBeyond(path, control, std::max(count, 0));
    return out;
  }

 private:
  static constexpr std::string_view kNotUsed = "the formatter does not use it";

  struct Stored {
    // True for anything the store holds under the path, including a value of another type and a
    // text too long for the normal read.
    bool stored = false;
    std::string text;
    std::string otherType;  // what it holds when it is no text
    std::int32_t engine = 0;              // what the formatter takes
    std::optional<std::int32_t> strict;   // the text as an integer, when it is one
  };

  // The formatter reads a value with atol, keeps 16 bits of a number, takes
  // a Boolean as on only for 1, and reads a text that does not fit its
  // buffer as missing.
  Stored read(std::string_view path, std::int32_t fallback, bool boolean) {
    Stored v;
    v.engine = fallback;
    // Two different defaults tell a missing value from a stored one.
    std::string text = prefs_.ReadString(section_, path, "\n");
    // A missing or overlong value gives back whichever default was passed, so the first read gives
    // a line break and the second does not. A stored line break gives the same text both times and
    // goes on as a normal value.
    if (text == "\n" && prefs_.ReadString(section_, path, "") != "\n") {
      // Stored all the same when longer than the dialog's reads take.
      auto whole = prefs_.StoredText(section_, path);
      if (!whole) {
        // The formatter reads a value of another type as missing.
        if (auto other = prefs_.StoredOtherType(section_, path)) {
          v.stored = true;
          v.otherType = std::move(*other);
        }
        // engine is still the fallback and strict is empty, which is what the callers show for a
        // missing value or one of another type.
        return v;
      }
      text = std::move(*whole);
    }
    v.stored = true;
    v.text = text;
    // A text that fills the buffer or more leaves engine at the fallback, as the formatter would;
    // strict below is still worked out from the whole text.
    if (text.size() < settings::store::kEngineValueBuffer) {
      std::int32_t n = settings::atolValue(text);
      // The Boolean test looks at the full number, before the cut to 16 bits: "65537" is not on,
      // though its low 16 bits are 1. As an integer, "40000" becomes -25536.
      v.engine = boolean ? std::int32_t{n == 1} : std::int32_t{static_cast<std::int16_t>(n)};
    }
    try {
      // A text that is no integer is an expected case: strict stays empty and the callers turn
      // that into a note.
      v.strict = settings::textToInteger(text);
    } catch (const settings::ConversionError&) {
    }
    return v;
  }
  // Lines stored beyond the count: neither the comment nor the formatter
  // reads them, and Apply and Save As keep them.
  void linesBeyond(std::string_view path, std::string_view control, std::int32_t count) {
    // Reads the names that are really stored instead of counting upward, so gaps between the lines
    // do not matter.
    std::vector<std::string> items;
    prefs_.ReadSection(section_ + "\\" + std::string(path), items);
    std::vector<std::pair<std::int64_t, std::string>> beyond;
    for (const auto& item : items) {
      // "Line" and one to ten digits make 5 to 14 characters. The upper limit also keeps the
      // conversion below from overflowing, as ten digits fit in 64 bits but not always in 32.
      if (item.size() < 5 || item.size() > 14 || ::strncasecmp(item.c_str(), "Line", 4) != 0) continue;
      std::string_view digits = std::string_view(item).substr(4);
      // Drops names such as "Line Count", which have a fitting length and beginning but no number.
      if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
      std::int64_t n = std::stoll(std::string(digits));
      if (n >= count) beyond.emplace_back(n, item);
    }
    // Sorted by number, so that Line2 comes before Line10, which an order by name would turn
    // round.
    std::sort(beyond.begin(), beyond.end());
    for (const auto& [n, item] : beyond) {
      std::string linePath = std::string(path) + "\\" + item;
      note(linePath, read(linePath, 0, false), control,
           "beyond the Line Count of " + std::to_string(count) + ": the formatter does not use it; the comment "
           "does not show it");
    }
  }

  // alsoKept starts empty; only lines() fills it afterwards.
  void note(std::string_view path, const Stored& v, std::string_view control, std::string reading) {
    unshown_.push_back({std::string(path), v.text, std::string(control), std::move(reading), v.otherType, {}});
  }

  prefer::TPreferences& prefs_;
  std::string section_;
  std::vector<UnshownValue>& unshown_;
};

void loadValue(ValueReader& reader, Option id, ProfileControls& controls) {
  const auto& o = OptionTable::option(id);
  std::string_view name = controlName(id);
  // Both conditions are needed: the formatter must read the option, and something must make use of
  // it. The result only changes the wording of a note.
  bool consulted = o.engineReads && !o.consultedBy.empty();
  switch (o.kind) {
    case Kind::Integer:
      // A missing value shows engineDefault, so the control agrees with what the formatter does
      // without one.
      controls.setSpinValue(name, reader.spin(o.path, name, o.engineDefault, o.range, consulted));
      break;
    case Kind::Boolean:
      controls.setChecked(name, reader.check(o.path, name, o.engineDefault != 0, consulted));
      break;
    case Kind::ListChoice:
      controls.setItemIndex(name, reader.choice(o.path, name, o.engineDefault, OptionTable::listTexts(o.list),
                                                o.list, consulted));
      break;
    case Kind::LineList:
      controls.setLines(name, reader.lines(o.path, name));
      break;
  }
}

// Values not to be written from their control: the path, then the control.
using Kept = std::function<bool(std::string_view path, std::string_view control)>;

// Writes one option from its control, unless kept says that the stored value is to stay.
void saveValue(prefer::TPreferences& prefs, const std::string& section, Option id, const ProfileControls& controls,
               const Kept& kept) {
  const auto& o = OptionTable::option(id);
  std::string_view name = controlName(id);
  // A memo is asked for by the path of its count, the path lines() notes it under, so one answer
  // covers the count and all its lines. For a list, this keeps a stored number that is shown as no
  // choice from being replaced by the control's index.
  if (kept(o.kind == Kind::LineList ? settings::lineCountPath(o.path) : std::string(o.path), name)) return;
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

// The members that have a control, in the order the dialog reads them.
void loadGroup(ValueReader& reader, Group g, ProfileControls& controls) {
  const auto& info = OptionTable::group(g);
  for (GroupMember m : kReadOrder) {
    // Members without a control are left to the engine's default: the
    // dialog neither shows nor writes them, so their stored text is not its
    // business.
    std::string_view name = memberControlName(g, m);
    if (name.empty()) continue;
    const auto& member = info.members[m];
    std::string path = OptionTable::memberPath(g, m);
    bool consulted = !member.consultedBy.empty();
    // The texts of a group's lists are built with the group's own word, so the same list can read
    // differently from group to group.
    if (OptionTable::memberKind(m) == Kind::ListChoice)
      controls.setItemIndex(name, reader.choice(path, name, OptionTable::memberDefault(m),
                                                OptionTable::listTexts(member.list, info.word), member.list,
                                                consulted));
    else
      controls.setSpinValue(
          name, reader.spin(path, name, OptionTable::memberDefault(m), settings::kMemberSpinRange, consulted));
  }
}

void saveGroup(prefer::TPreferences& prefs, const std::string& section, Group g, const ProfileControls& controls,
               const Kept& kept) {
  // Goes by member number and not by kReadOrder, as the order does not matter for writing. Members
  // without a control are passed over, so their stored values stay.
  for (int m = 0; m < settings::kGroupMemberCount; ++m) {
    auto member = static_cast<GroupMember>(m);
    std::string_view name = memberControlName(g, member);
    if (name.empty() || kept(OptionTable::memberPath(g, member), name)) continue;
    std::int32_t v = OptionTable::memberKind(member) == Kind::ListChoice
                         ? controls.itemIndex(name)
                         : spinNumber(controls.spinText(name), settings::kMemberSpinRange);
    prefs.WriteInteger(section, OptionTable::memberPath(g, member), v);
  }
}

void saveControls(prefer::TPreferences& prefs, const std::string& section, const ProfileControls& controls,
                  const Kept& kept) {
  for (const Step& step : steps()) {
    if (step.isGroup)
      saveGroup(prefs, section, static_cast<Group>(step.id), controls, kept);
    else
      saveValue(prefs, section, static_cast<Option>(step.id), controls, kept);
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
      // Of the list options, only the indent character is shown as radio buttons.
      return o.list == settings::ValueList::IndentCharacter ? ControlKind::RadioGroup : ControlKind::DropDown;
    case Kind::LineList:
      break;
  }
  return ControlKind::Memo;
}

// An empty result means that the member has no control; loading and saving both use it to pass
// over the member.
std::string_view memberControlName(Group g, GroupMember m) {
  return kMemberControls[static_cast<std::size_t>(g)][m];
}

// Options come first, then the members group by group, with the empty places left out.
std::vector<std::string_view> profileControlNames() {
  std::vector<std::string_view> names(kControls.begin(), kControls.end());
  for (const auto& group : kMemberControls)
    for (auto name : group)
      if (!name.empty()) names.push_back(name);
  return names;
}

// Cuts UTF-8 text without splitting a character. Bytes of the form 10xxxxxx continue one, so the
// cut moves back until the first byte left out begins a character: "aé" is 61 C3 A9, and with a
// limit of 2 the cut goes from A9 to C3 and leaves "a". The result is a view into text, so text
// must outlive it.
std::string_view startWithin(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Turns what was typed in a field into a number, dropping the fraction: "12.9" gives 12 and "1e3"
// gives 1000. Empty text or "12abc" gives range.low. A number outside the range is not brought
// into it; range serves only as the source of that default.
std::int32_t spinNumber(std::string_view text, settings::Range range) {
  // strtod needs a terminating NUL, which a string_view does not promise.
  std::string s(text);
  const char* begin = s.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // strtod also accepts infinities, NaN and hexadecimal numbers. isfinite turns away the first
  // two, along with numbers too large for a double, and the search for x and p turns away forms
  // such as "0x10".
  bool number = end != begin && *end == '\0' && std::isfinite(d) && s.find_first_of("xXpP") == std::string::npos;
  if (!number) return range.low;
  d = std::trunc(d);
  // Casting a double that does not fit in the integer is undefined, so it is limited first: 3e9
  // becomes 2147483647.
  d = std::clamp(d, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(d);
}

// With a range of 0 to 20, a value of 50 is shown as 20; an unbounded range shows any value as it
// is.
std::int32_t spinShown(std::int32_t value, settings::Range range) {
  if (!range.bounded()) return value;
  return std::clamp<std::int32_t>(value, range.low, range.high);
}

// The longest name that still leaves room for every option path behind it. With a room of 100
// bytes and a longest path of 40, "Settings\" and the second backslash take 10 and leave 50. A
// longer option path added to the table therefore shortens the names allowed.
std::size_t maxProfileNameLength() {
  std::size_t longest = 0;
  for (const auto& path : OptionTable::allPaths()) longest = std::max(longest, path.size());
  std::size_t room = settings::store::kOptionsItemPathRoom;
  std::size_t fixed = settings::store::kSettings.size() + 2;  // "Settings\" and the "\" before the path
  // The subtraction is unsigned, so the room must not be smaller than the two parts taken from it.
  // The last user buffer sets a second limit, less one byte.
  return std::min(room - fixed - longest, settings::store::kEngineLastUserBuffer - 1);
}

// Returns the reason as a clause that readCurrentProfile puts after a colon, or an empty text for
// a usable name. A backslash would split the name into further key levels, and the length is
// counted in bytes, not characters.
std::string profileNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.find('\\') != std::string_view::npos) return "it holds a backslash";
  if (name.size() > maxProfileNameLength())
    return "it is longer than " + std::to_string(maxProfileNameLength()) + " bytes";
  return {};
}

CurrentProfile readCurrentProfile(prefer::TPreferences& prefs) {
  namespace store = settings::store;
  // Starts as the default profile, and each return below hands back this object, so a name that
  // cannot be used leaves the default in place.
  CurrentProfile current{std::string(store::kDefaultProfile), {}};
  auto instead = [&](const std::string& what, const std::string& why) {
    // Names current.name as the replacement, so it has to run while that is still the default.
    current.problem = what + " in Preferences\\LastUser cannot be a profile name: " + why + ". The profile \"" +
                      current.name + "\" is used instead.";
  };
  // A text too long for the read comes back as the fallback; two different
  // fallbacks tell it from a stored text.
  std::string name = prefs.ReadString(store::kPreferences, store::kLastUser, "\n");
  if (name == "\n" && prefs.ReadString(store::kPreferences, store::kLastUser, "") != "\n") {
    // The listing tells an overlong name from one that was never stored. Only the first is a
    // problem to report; the second quietly gives the default.
    std::vector<std::string> items;
    prefs.ReadSection(store::kPreferences, items);
    bool stored = std::any_of(items.begin(), items.end(), [](const std::string& item) {
      return ::strcasecmp(item.c_str(), std::string(store::kLastUser).c_str()) == 0;
    });
    if (stored)
      instead("The profile name", "it is longer than " + std::to_string(store::kOptionsTextBuffer - 1) + " bytes");
    return current;
  }
  // An empty stored name also means the default profile, without a message, so the empty case of
  // profileNameProblem does not arise here.
  if (name.empty()) return current;
  std::string why = profileNameProblem(name);
  if (why.empty()) {
    current.name = name;
    current.stored = true;
    return current;
  }
  // A long name is cut, on a character boundary, to keep the message short.
  std::string shown = name.size() > 40 ? std::string(startWithin(name, 40)) + "..." : name;
  instead("The profile name \"" + shown + "\"", why);
  return current;
}

std::string currentProfileName(prefer::TPreferences& prefs) { return readCurrentProfile(prefs).name; }

void WriteProfileLines(prefer::TPreferences& prefs, std::string_view section, std::string_view name,
                       const std::vector<std::string>& lines) {
  // Lines stored earlier beyond the new count are not deleted: going from five lines to three
  // leaves Line3 and Line4 in the store, and the next load notes them as beyond the count.
  prefs.WriteInteger(section, settings::lineCountPath(name), static_cast<std::int32_t>(lines.size()));
  for (std::size_t n = 0; n < lines.size(); ++n)
    prefs.WriteString(section, settings::linePath(name, static_cast<int>(n)), storableLine(lines[n]));
}

// Fills every control and returns the notes. The caller has to hold on to them and pass them to
// SaveProfile, which otherwise writes each value as its control shows it.
std::vector<UnshownValue> LoadProfile(prefer::TPreferences& prefs, std::string_view profileName,
                                      ProfileControls& controls) {
  std::vector<UnshownValue> unshown;
  ValueReader reader(prefs, settings::store::profileSection(profileName), unshown);
  for (const Step& step : steps()) {
    if (step.isGroup)
      loadGroup(reader, static_cast<Group>(step.id), controls);
    else
      loadValue(reader, static_cast<Option>(step.id), controls);
  }
  return unshown;
}

void SaveProfile(prefer::TPreferences& prefs, std::string_view profileName, const ProfileControls& controls,
                 const std::vector<UnshownValue>& unshown) {
  std::string section = settings::store::profileSection(profileName);
  // What the user left alone stays as it was stored.
  std::vector<const UnshownValue*> kept;
  for (const auto& v : unshown)
    if (!controls.changedByUser(v.control)) kept.push_back(&v);
  // Compares paths only. A control can have several notes, as a memo has for its extra lines, and
  // each concerns its own path.
  Kept isKept = [&](std::string_view path, std::string_view) {
    return std::any_of(kept.begin(), kept.end(), [&](const UnshownValue* v) { return v->path == path; });
  };
  saveControls(prefs, section, controls, isKept);
  // The kept texts are written out again, so they also arrive when profileName is not the profile
  // they were loaded from.
  for (const UnshownValue* v : kept) {
    // A number or binary value cannot be written through WriteString without turning it into text,
    // so it is left as it stands in the store.
    if (!v->otherType.empty()) continue;
    prefs.WriteString(section, v->path, v->text);
    for (const auto& [path, text] : v->alsoKept) prefs.WriteString(section, path, text);
  }
}

void SaveProfileAs(prefer::TPreferences& prefs, std::string_view from, std::string_view to,
                   const ProfileControls& controls) {
  namespace store = settings::store;
  std::string section = store::profileSection(to);
  // The copy comes first, because the writing below depends on what the new section already holds.
  // It fails for an INI file store, and then no control has been written. With the same name for
  // both, nothing is copied and the changes are simply saved.
  if (!prefs.CopySection(store::profileSection(from), section))
    throw std::runtime_error("The profile \"" + std::string(from) + "\" could not be copied to \"" + std::string(to) +
                             "\".");
  // What the copy holds stays as stored unless the user changed it; every
  // value it lacks is written as the dialog shows it, so that the new
  // profile is whole even where the original was never saved.
  saveControls(prefs, section, controls, [&](std::string_view path, std::string_view control) {
    // ItemStored looks only for the item's key, so a value of another type or an overlong text
    // counts as present and stays as copied.
    return !controls.changedByUser(control) && prefs.ItemStored(section, path);
  });
}

}  // namespace options
