/*
 * Carries out what the options dialog does: it builds the category tree, lists and switches
 * profiles, reads and writes the IDE options, and turns key presses into shortcut texts.
 * FormCreate reads the store and fills the controls. Changing, saving or deleting a profile first
 * writes inside StoreAccess::write and goes on to becomeCurrent only when that returns an empty
 * string; any other string goes back to the caller, with the dialog's own state unchanged. Stored
 * values that the controls cannot show are remembered in unshown_ and ideUnshown_ while loading,
 * and Apply consults both when it writes.
 */
#include "options/dialog_logic.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <exception>

#include "ide/shortcut.h"
#include "options/app.h"
#include "options/store_access.h"
#include "platform/message_box.h"
#include "settings/option_table.h"
#include "settings/store.h"

namespace options {
namespace {

namespace store = settings::store;

// A parent must stand before its children, because categoryTree looks up the parent's new index
// during a single walk. A node inserted in the middle shifts the page of every node after it, and
// the parent numbers that point past it must follow.
struct FullNode {
  std::string_view text;
  int parent;  // position in kFullTree; -1 top level
  std::string_view caption;
};

// Every node in numbering order: a node's page is its position here.
constexpr std::array<FullNode, kPageCount> kFullTree = {{
    {"General", -1, "General"},
    {"IDE Options", 0, "General-IDEOptions"},
    {"Comments", 0, "General-Comments"},
    {"Constructs", -1, "Constructs"},
    {"Assignments", 3, "Construct-Assignment"},
    {"Begin", 3, "Construct-Begin"},
    {"If", 3, "Construct-If"},
    {"Else", 6, "Construct-If-Else"},
    {"While", 3, "Construct-While"},
    {"Case", 3, "Construct-Case"},
    {"Constants", 9, "Construct-Case-Constants"},
    {"Else", 9, "Construct-Case-Else"},
    {"Function", 3, "Construct-Function"},
    {"For", 3, "Construct-For"},
    {"Repeat", 3, "Construct-Repeat"},
    {"With", 3, "Construct-With"},
    {"Procedure", 3, "Construct-Procedure"},
    {"Goto", 3, "Construct-GoTo"},
    {"Asm", 3, "Construct-Asm"},
    {"Exceptions", 3, "Construct-Exceptions"},
    {"Segments", -1, "Segments"},
    {"Unit", 20, "Segments-Unit"},
    {"Uses", 20, "Segments-Uses"},
    {"Interface", 20, "Segments-Interface"},
    {"Implementation", 20, "Segments-Implementation"},
    {"Program", 20, "Segments-Program"},
    {"Variables/Types", -1, "VarTypes"},
    {"Type", 26, "Variables-Type"},
    {"Var", 26, "Variables-Var"},
    {"Record", 26, "Variables-Record"},
    {"Class", 26, "Variables-Class"},
    {"Set", 26, "Variables-Set"},
    {"Array", 26, "Variables-Array"},
    {"Const", 26, "Variables-Const"},
}};

constexpr std::array<std::string_view, 12> kPruned = {"Comments", "Function",       "Procedure", "Goto",
                                                      "Asm",      "Exceptions",     "Unit",      "Interface",
                                                      "Implementation", "Program", "Set",       "Array"};

// Compares the common length first and lets the shorter text precede when that part is equal:
// "Set" against "Settings" gives -1. The length is passed explicitly because a string_view need
// not end in a NUL.
int compareNoCase(std::string_view a, std::string_view b) {
  int c = ::strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// Returns the tree without the pruned nodes. A node's page stays its position in kFullTree, while
// its parent is an index into the returned list: "Uses" keeps page 22 but stands at index 15, and
// its parent "Segments", page 20, is given as 14.
std::vector<TreeNode> categoryTree() {
  std::array<bool, kPageCount> removed{};
  // Climbs the parent links from node, counting the node itself, so that removing a node also
  // takes everything below it.
  auto isUnder = [&](int node, int ancestor) {
    for (int n = node; n >= 0; n = kFullTree[static_cast<std::size_t>(n)].parent)
      if (n == ancestor) return true;
    return false;
  };
  for (std::string_view name : kPruned) {
    for (int n = 0; n < kPageCount; ++n) {
      if (removed[static_cast<std::size_t>(n)] || kFullTree[static_cast<std::size_t>(n)].text != name) continue;
      for (int d = 0; d < kPageCount; ++d)
        if (isUnder(d, n)) removed[static_cast<std::size_t>(d)] = true;
      // One name removes one node with its subtree, the first match still in the tree; a second
      // node of the same text would stay.
      break;
    }
  }
  std::vector<TreeNode> nodes;
  std::array<int, kPageCount> newIndex{};
  for (int n = 0; n < kPageCount; ++n) {
    if (removed[static_cast<std::size_t>(n)]) continue;
    const auto& f = kFullTree[static_cast<std::size_t>(n)];
    newIndex[static_cast<std::size_t>(n)] = static_cast<int>(nodes.size());
    // The parent's entry in newIndex is already filled: it comes earlier in the table, and had it
    // been removed, this node would have gone with it.
    nodes.push_back({std::string(f.text), n, f.parent < 0 ? -1 : newIndex[static_cast<std::size_t>(f.parent)]});
  }
  return nodes;
}

// A page outside the table gives an empty caption. The view points into the constant table and
// stays valid for the whole run.
std::string_view pageCaption(int page) {
  if (page < 0 || page >= kPageCount) return {};
  return kFullTree[static_cast<std::size_t>(page)].caption;
}

OptionsDialog::OptionsDialog(ProfileControls& controls) : controls_(controls) {
  setUpPreferences(Preferences, "Ravarade Options");
  setUpPreferences(NewPreferences, true, store::kMainWindow);
}

namespace {

// The position of a name in a sorted list of names, letter case ignored;
// -1 when absent.
int findName(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (compareNoCase(names[i], name) == 0) return static_cast<int>(i);
  return -1;
}

// Where the name stands or would stand.
std::size_t placeOf(const std::vector<std::string>& names, std::string_view name) {
  // The binary search needs the list ordered by compareNoCase, which addName maintains by
  // inserting here.
  return static_cast<std::size_t>(
      std::lower_bound(names.begin(), names.end(), name,
                       [](const std::string& a, std::string_view b) { return compareNoCase(a, b) < 0; }) -
      names.begin());
}

// Keeps the list sorted and without names that differ only in letter case. The spelling that came
// first stays: adding "DEFAULT" to a list with "Default" changes nothing.
void addName(std::vector<std::string>& names, std::string_view name) {
  if (findName(names, name) >= 0) return;
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(placeOf(names, name)), std::string(name));
}

}  // namespace

void OptionsDialog::FormCreate(const std::function<void()>& showFirstPage) {
  CurrentProfile profile = readCurrentProfile(Preferences);
  current_ = profile.name;
  std::vector<std::string> listed;
  Preferences.ReadSection(store::kSettings, listed);
  names_.clear();
  for (const auto& n : listed) addName(names_, n);
  // The list shows the profile that Apply writes, also one not saved yet.
  addName(names_, current_);
  settingsCmbo.fill(names_);
  // The search ignores letter case, so the entry is found even if the list spells the current name
  // differently.
  settingsCmbo.select(findName(names_, current_));
  nameStored_ = profile.stored;
  // Opening the dialog writes nothing: the choice made here in place of a
  // name that cannot be used is stored by Apply.
  choicePending_ = !profile.problem.empty();
  if (choicePending_)
    platform::messageBox(nullptr,
                         profile.problem + " That choice is stored only when you press Apply (or choose, save or "
                                           "delete a profile); Exit leaves Preferences\\LastUser as it is.",
                         applicationTitle(), platform::MB_OK | platform::MB_ICONWARNING);

  // A failure to load the profile is held back until the first page is shown and the IDE options
  // are read, then passed on to the caller.
  std::exception_ptr failure;
  try {
    loadProfile();
  } catch (...) {
    failure = std::current_exception();
  }
  if (showFirstPage) showFirstPage();
  readIdeOptions();
  if (failure) std::rethrow_exception(failure);
}

void OptionsDialog::loadProfile() {
  // Cleared before the load, so that an exception from LoadProfile does not leave the previous
  // profile's values to be applied to this one.
  unshown_.clear();
  unshown_ = LoadProfile(Preferences, current_, controls_);
  if (!unshown_.empty())
    platform::messageBox(nullptr, unshownValuesMessage(current_, unshown_), applicationTitle(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// Fetches the value with its stored type, whatever that is, for use after a typed read has failed.
// Gives nullopt when the base key, the options key or the value is absent.
std::optional<platform::registry::Value> OptionsDialog::storedIdeValue(std::string_view name) {
  const auto& base = NewPreferences.Registry().CurrentKey();
  auto options = base ? base->openSubkey(store::kOptions) : std::nullopt;
  return options ? options->value(name) : std::nullopt;
}

// Fills the IDE option controls one at a time and gathers a line for each value that its control
// cannot show faithfully. The controls named in ideUnshown_ are the ones that keptAsStored later
// protects from being overwritten by Apply.
void OptionsDialog::readIdeOptions() {
  namespace ide = store::ide;
  auto& np = NewPreferences;
  ideUnshown_.clear();
  std::vector<std::string> said;
  auto unshown = [&](std::string_view control, std::string line) {
    ideUnshown_.emplace_back(control);
    said.push_back(std::move(line));
  };
  // A value stored with another type than its own cannot be read: its
  // control shows the default, and the others are read all the same.
  auto each = [&](std::string_view control, std::string_view name, auto&& read, auto&& fallback,
                  std::string_view shown) {
    try {
      read();
    } catch (const std::exception& e) {
      fallback();
      auto stored = storedIdeValue(name);
      // The stored type tells what was wanted: a String that failed was read as a number, anything
      // else as a text. With no stored value to describe, the exception's own message is used.
      std::string what = stored ? prefer::storedValueText(*stored) + (stored->type == platform::registry::ValueType::String
                                                                   ? ", not a number"
                                                                   : ", not a text")
                                : std::string(e.what());
      unshown(control, std::string(name) + ": " + what + "; " + std::string(shown));
    }
  };
  struct Text {
    std::string_view control, name, fallback;
  };
  for (const Text& t : {Text{kIdeBugShortCut, ide::kBugShortCut, ide::kBugShortCutDefault},
                        Text{kIdeRavaradeShortCut, ide::kRavaradeShortCut, ide::kRavaradeShortCutDefault},
                        Text{kIdeEnhancementShortCut, ide::kEnhancementShortCut, ide::kEnhancementShortCutDefault},
                        Text{kIdeOptionShortCut, ide::kOptionsShortCut, ide::kOptionsShortCutDefault}})
    each(
        t.control, t.name,
        [&] {
          std::string text = np.ReadString(store::kOptions, t.name, t.fallback);
          controls_.setText(t.control, text);
          // The field's text differs from the stored one here, so the control is marked; otherwise
          // Apply would write the field's version back.
          if (text.find('\0') != std::string::npos)
            unshown(t.control, std::string(t.name) + ": " + prefer::quotedText(text) +
                                   ": no shortcut; the field shows the NUL byte as a blank");
        },
        [&] { controls_.setText(t.control, t.fallback); }, "the field shows " + std::string(t.fallback));

  // A check box shows 0 and 1; the expert takes any other number as on.
  bool undoDefault = ide::kUndoAfterRavaradeDefault != 0;
  each(
      kIdeAllowUndo, ide::kUndoAfterRavarade,
      [&] {
        std::int32_t n = np.ReadInteger(store::kOptions, ide::kUndoAfterRavarade, undoDefault ? 1 : 0);
        controls_.setChecked(kIdeAllowUndo, n != 0);
        // A stored 5 checks the box and is reported. Unless the user changes the box, Apply leaves
        // the 5 alone instead of replacing it with the box's state.
        if (n != 0 && n != 1)
          unshown(kIdeAllowUndo, std::string(ide::kUndoAfterRavarade) + ": " + std::to_string(n) +
                                     ": the expert takes it as on; the box is checked");
      },
      [&] { controls_.setChecked(kIdeAllowUndo, undoDefault); },
      std::string("the box is ") + (undoDefault ? "checked" : "clear"));

  auto mailDefault = static_cast<std::int32_t>(ide::kMailIntegrationDefault);
  const auto modes = settings::OptionTable::listTexts(settings::ValueList::MailIntegration);
  each(
      kIdeMailIntegration, ide::kMailIntegration,
      [&] {
        std::int32_t n = np.ReadInteger(store::kOptions, ide::kMailIntegration, mailDefault);
        // The number is a position in the list of modes, valid from 0 to the list's size less one.
        // Anything else selects nothing, and marking it keeps Apply from storing that -1.
        bool known = n >= 0 && static_cast<std::size_t>(n) < modes.size();
        controls_.setItemIndex(kIdeMailIntegration, known ? n : -1);
        if (!known)
          unshown(kIdeMailIntegration, std::string(ide::kMailIntegration) + ": " + std::to_string(n) +
                                           ": no mode of this program, so a report or request is not sent but "
                                           "kept for you to mail by hand; the list shows no choice");
      },
      [&] { controls_.setItemIndex(kIdeMailIntegration, mailDefault); },
      "the list shows " + modes[static_cast<std::size_t>(mailDefault)]);
  // All lines go into one box, after every control has been filled.
  if (!said.empty())
    platform::messageBox(nullptr, unshownIdeOptionsMessage(said), applicationTitle(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// Both conditions are needed: once the user changes a marked control, its new content is written
// like that of the others.
bool OptionsDialog::keptAsStored(std::string_view control) const {
  return std::find(ideUnshown_.begin(), ideUnshown_.end(), control) != ideUnshown_.end() &&
         !controls_.changedByUser(control);
}

// Reports no failure itself; callers run it inside StoreAccess::write, which turns one into the
// text they return.
void OptionsDialog::writeProfileName(const std::string& name) {
  Preferences.WriteString(store::kPreferences, store::kLastUser, name);
}

// Makes the entry at index the current profile, after the store has taken the change. The list
// comes by value because settingsCmboChange passes names_ itself, which is assigned here.
void OptionsDialog::becomeCurrent(std::vector<std::string> names, int index) {
  names_ = std::move(names);
  settingsCmbo.fill(names_);
  settingsCmbo.select(index);
  // Read only after fill and select, since the combo's text is what names the new profile.
  current_ = settingsCmbo.text;
  nameStored_ = true;
  choicePending_ = false;
  DeleteButtonEnabled = current_ != store::kDefaultProfile;
  if (profileListChanged) profileListChanged();
  loadProfile();
}

std::string OptionsDialog::settingsCmboChange(int index) {
  // An index outside the list, such as -1 for no choice, changes nothing and returns the empty
  // string, as success does.
  if (index < 0 || static_cast<std::size_t>(index) >= settingsCmbo.items.size()) return {};
  const std::string name = settingsCmbo.items[static_cast<std::size_t>(index)];
  if (std::string why = StoreAccess::write([&] { writeProfileName(name); }); !why.empty()) return why;
  becomeCurrent(names_, index);
  return {};
}

std::string OptionsDialog::SaveAs(std::string_view name) {
  // Works on a copy, so a failed write leaves the dialog's list without the new name.
  std::vector<std::string> names = names_;
  addName(names, name);
  int index = findName(names, name);
  // An existing entry's spelling wins.
  const std::string chosen = names[static_cast<std::size_t>(index)];
  // The profile is written before LastUser is pointed at it, so an exception while saving leaves
  // the old name in place.
  std::string why = StoreAccess::write([&] {
    SaveProfileAs(Preferences, current_, chosen, controls_);
    writeProfileName(chosen);
  });
  if (!why.empty()) return why;
  becomeCurrent(std::move(names), index);
  return {};
}

std::string OptionsDialog::DeleteButtonClick() {
  const std::string name = settingsCmbo.text;
  if (name == store::kDefaultProfile) {
    showMessage("Cannot delete the Default Settings");
    return {};
  }
  if (platform::messageBox(nullptr, "Delete Profile - " + name, "Warning",
                           platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
    return {};
  std::vector<std::string> names = names_;
  int i = findName(names, name);
  // A profile that is not in the list still gets the place where it would stand, so that a
  // neighbour can be chosen in the same way.
  if (i >= 0) names.erase(names.begin() + i);
  else i = static_cast<int>(placeOf(names, name));
  // The entry above the deleted one follows it, or the new first entry when the first was deleted:
  // from A, B, C, deleting C selects B, and deleting A selects B too.
  int next = i > 0 ? i - 1 : i;
  // Takes effect only when the list is now empty: next becomes -1, and the branch below adds the
  // default profile and sets it to 0.
  if (next >= static_cast<int>(names.size())) next = static_cast<int>(names.size()) - 1;
  // With the last profile gone the formatter uses "Default", and so does the
  // dialog.
  if (names.empty()) {
    names.emplace_back(store::kDefaultProfile);
    next = 0;
  }
  const std::string chosen = names[static_cast<std::size_t>(next)];
  std::string why = StoreAccess::write([&] {
    Preferences.EraseSection(store::profileSection(name));
    writeProfileName(chosen);
  });
  if (!why.empty()) return why;
  becomeCurrent(std::move(names), next);
  return {};
}

std::string OptionsDialog::ApplyButtonClick() {
  std::string why = StoreAccess::write([this] {
    SaveProfile(Preferences, current_, controls_, unshown_);
    // Stores the name only when FormCreate had to replace an unusable one; otherwise Apply leaves
    // LastUser untouched.
    if (choicePending_) writeProfileName(current_);
    writeIdeOptions();
  });
  if (!why.empty()) return why;
  // The flags change only after the write succeeded, so after a failure the next Apply tries to
  // store the choice again.
  if (choicePending_) nameStored_ = true;
  choicePending_ = false;
  return {};
}

// Writes each IDE option unless keptAsStored holds it back. Runs inside the write that
// ApplyButtonClick opens, so a failure here is reported from there.
void OptionsDialog::writeIdeOptions() {
  namespace ide = store::ide;
  auto& np = NewPreferences;
  struct Text {
    std::string_view control, name;
  };
  for (const Text& t : {Text{kIdeBugShortCut, ide::kBugShortCut}, Text{kIdeRavaradeShortCut, ide::kRavaradeShortCut},
                        Text{kIdeEnhancementShortCut, ide::kEnhancementShortCut},
                        Text{kIdeOptionShortCut, ide::kOptionsShortCut}})
    if (!keptAsStored(t.control)) np.WriteString(store::kOptions, t.name, controls_.text(t.control));
  if (!keptAsStored(kIdeAllowUndo))
    np.WriteBool(store::kOptions, ide::kUndoAfterRavarade, controls_.checked(kIdeAllowUndo));
  if (!keptAsStored(kIdeMailIntegration))
    np.WriteInteger(store::kOptions, ide::kMailIntegration, controls_.itemIndex(kIdeMailIntegration));
}

std::string OptionsDialog::OkButtonClick() {
  // While the current name is not in the store, leaving the dialog does not put it there; the
  // empty result counts as success.
  if (!nameStored_) return {};
  return StoreAccess::write([this] { writeProfileName(current_); });
}

bool profileNameAcceptable(std::string_view name) { return profileNameProblem(name).empty(); }

std::string unshownValuesMessage(std::string_view profileName, const std::vector<UnshownValue>& values) {
  std::string text = "These settings of the profile \"" + std::string(profileName) +
                     "\" cannot be shown as they are stored. Apply and Save As keep each as it is stored "
                     "unless you change it here:";
  for (const auto& v : values) {
    // A long text by its start and length, so that the list stays readable.
    std::string shown = v.text.size() > 60 ? prefer::quotedText(std::string(startWithin(v.text, 40)) + "...") +
                                                 " (" + std::to_string(v.text.size()) + " bytes)"
                                           : prefer::quotedText(v.text);
    // A value of another type has no text to quote, so its type is named instead.
    if (!v.otherType.empty())
      text += "\n" + v.path + ": " + v.otherType + ", not a text: " + v.reading;
    else
      text += "\n" + v.path + ": " + shown + ": " + v.reading;
  }
  return text;
}

std::string unshownIdeOptionsMessage(const std::vector<std::string>& lines) {
  std::string text = "These IDE options cannot be shown as they are stored. Apply keeps each as it is stored "
                     "unless you change it here:";
  for (const auto& l : lines) text += "\n" + l;
  return text;
}

// Gives the text to put into a shortcut field for a key press, or nullopt when the press is not to
// be captured.
std::optional<std::string> shortcutCapture(unsigned virtualKey, bool shift, bool ctrl, bool alt) {
  // These are the virtual key codes of Shift, Ctrl and Alt: a modifier pressed alone is not yet a
  // shortcut.
  if (virtualKey == 16 || virtualKey == 17 || virtualKey == 18) return std::nullopt;
  // The dialog's own keys, which reach no field on the platform the dialog
  // was made for: Tab and Shift+Tab move the focus, Enter and Esc press
  // Exit and Apply.
  if (virtualKey == 0x09 && !ctrl && !alt) return std::nullopt;
  // Unlike Tab, these two are left to the dialog only without any modifier: Shift+Enter goes on to
  // the conversion below, Shift+Tab does not.
  if ((virtualKey == 0x0D || virtualKey == 0x1B) && !shift && !ctrl && !alt) return std::nullopt;
  // The low byte holds the key and the modifiers are added as flags: Ctrl+Shift+F5 becomes 0x74
  // with scShift and scCtrl set.
  ide::ShortCut sc = static_cast<ide::ShortCut>(virtualKey & 0xFF);
  if (shift) sc |= ide::scShift;
  if (ctrl) sc |= ide::scCtrl;
  if (alt) sc |= ide::scAlt;
  // A key that no shortcut text names is typed into the field as it is.
  std::string text = ide::ShortCutToText(sc);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace options
