#include "options/dialog_logic.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <exception>

#include "ide/shortcut.h"
#include "options/app.h"
#include "platform/message_box.h"
#include "settings/store.h"

namespace options {
namespace {

namespace store = settings::store;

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

int compareNoCase(std::string_view a, std::string_view b) {
  int c = ::strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

std::vector<TreeNode> categoryTree() {
  std::array<bool, kPageCount> removed{};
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
      break;
    }
  }
  std::vector<TreeNode> nodes;
  std::array<int, kPageCount> newIndex{};
  for (int n = 0; n < kPageCount; ++n) {
    if (removed[static_cast<std::size_t>(n)]) continue;
    const auto& f = kFullTree[static_cast<std::size_t>(n)];
    newIndex[static_cast<std::size_t>(n)] = static_cast<int>(nodes.size());
    nodes.push_back({std::string(f.text), n, f.parent < 0 ? -1 : newIndex[static_cast<std::size_t>(f.parent)]});
  }
  return nodes;
}

std::string_view pageCaption(int page) {
  if (page < 0 || page >= kPageCount) return {};
  return kFullTree[static_cast<std::size_t>(page)].caption;
}

OptionsDialog::OptionsDialog(ProfileControls& controls) : controls_(controls) {
  setUpPreferences(Preferences, "Ravarade Options");
  setUpPreferences(NewPreferences, true, store::kMainWindow);
}

int OptionsDialog::findName(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (compareNoCase(names_[i], name) == 0) return static_cast<int>(i);
  return -1;
}

void OptionsDialog::addName(std::string_view name) {
  if (findName(name) >= 0) return;
  auto at = std::lower_bound(names_.begin(), names_.end(), name,
                             [](const std::string& a, std::string_view b) { return compareNoCase(a, b) < 0; });
  names_.insert(at, std::string(name));
}

void OptionsDialog::fillListBox() { settingsCmbo.fill(names_); }

void OptionsDialog::FormCreate(const std::function<void()>& showFirstPage) {
  CurrentProfile profile = readCurrentProfile(Preferences);
  current_ = profile.name;
  std::vector<std::string> listed;
  Preferences.ReadSection(store::kSettings, listed);
  names_.clear();
  for (const auto& n : listed) addName(n);
  // The list shows the profile that Apply writes, also one not saved yet.
  addName(current_);
  fillListBox();
  settingsCmbo.select(findName(current_));
  if (!profile.problem.empty()) {
    // The engine formats with the profile LastUser names: make it the one
    // shown here.
    Preferences.WriteString(store::kPreferences, store::kLastUser, current_);
    platform::messageBox(nullptr, profile.problem, applicationTitle(), platform::MB_OK | platform::MB_ICONWARNING);
  }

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
  unshown_.clear();
  unshown_ = LoadProfile(Preferences, current_, controls_);
  if (!unshown_.empty())
    platform::messageBox(nullptr, unshownValuesMessage(current_, unshown_), applicationTitle(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

void OptionsDialog::readIdeOptions() {
  namespace ide = store::ide;
  auto& np = NewPreferences;
  // A value stored with another type than its own cannot be read: its
  // control shows the default, and the others are read all the same.
  std::string failures;
  auto each = [&](auto&& read, auto&& fallback) {
    try {
      read();
    } catch (const std::exception& e) {
      fallback();
      failures += "\n" + std::string(e.what());
    }
  };
  struct Text {
    std::string_view control, name, fallback;
  };
  for (const Text& t : {Text{kIdeBugShortCut, ide::kBugShortCut, ide::kBugShortCutDefault},
                        Text{kIdeRavaradeShortCut, ide::kRavaradeShortCut, ide::kRavaradeShortCutDefault},
                        Text{kIdeEnhancementShortCut, ide::kEnhancementShortCut, ide::kEnhancementShortCutDefault},
                        Text{kIdeOptionShortCut, ide::kOptionsShortCut, ide::kOptionsShortCutDefault}})
    each([&] { controls_.setText(t.control, np.ReadString(store::kOptions, t.name, t.fallback)); },
         [&] { controls_.setText(t.control, t.fallback); });
  bool undo = ide::kUndoAfterRavaradeDefault != 0;
  each([&] { controls_.setChecked(kIdeAllowUndo, np.ReadBool(store::kOptions, ide::kUndoAfterRavarade, undo)); },
       [&] { controls_.setChecked(kIdeAllowUndo, undo); });
  auto mail = static_cast<std::int32_t>(ide::kMailIntegrationDefault);
  each([&] { controls_.setItemIndex(kIdeMailIntegration, np.ReadInteger(store::kOptions, ide::kMailIntegration,
                                                                         mail)); },
       [&] { controls_.setItemIndex(kIdeMailIntegration, mail); });
  if (!failures.empty())
    platform::messageBox(nullptr, "Some IDE options could not be read and show their defaults:" + failures,
                         applicationTitle(), platform::MB_OK | platform::MB_ICONWARNING);
}

void OptionsDialog::settingsCmboChange() {
  current_ = settingsCmbo.text;
  Preferences.WriteString(store::kPreferences, store::kLastUser, current_);
  loadProfile();
  DeleteButtonEnabled = current_ != store::kDefaultProfile;
}

void OptionsDialog::SaveAs(std::string_view name) {
  addName(name);
  fillListBox();
  settingsCmbo.select(findName(name));
  current_ = settingsCmbo.text;
  SaveProfile(Preferences, current_, controls_, unshown_);
  settingsCmboChange();
}

void OptionsDialog::DeleteButtonClick() {
  std::string name = settingsCmbo.text;
  if (name == store::kDefaultProfile) {
    showMessage("Cannot delete the Default Settings");
    return;
  }
  if (platform::messageBox(nullptr, "Delete Profile - " + name, "Warning",
                           platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
    return;
  int i = findName(name);
  if (i >= 0) {
    names_.erase(names_.begin() + i);
  } else {
    i = static_cast<int>(std::lower_bound(names_.begin(), names_.end(), name,
                                          [](const std::string& a, const std::string& b) {
                                            return compareNoCase(a, b) < 0;
                                          }) -
                         names_.begin());
  }
  Preferences.EraseSection(store::profileSection(name));
  fillListBox();
  int count = static_cast<int>(names_.size());
  int next = i > 0 ? i - 1 : i;
  if (next >= count) next = count - 1;
  settingsCmbo.select(next);
  settingsCmboChange();
}

void OptionsDialog::ApplyButtonClick() {
  SaveProfile(Preferences, current_, controls_, unshown_);
  namespace ide = store::ide;
  auto& np = NewPreferences;
  np.WriteString(store::kOptions, ide::kBugShortCut, controls_.text(kIdeBugShortCut));
  np.WriteString(store::kOptions, ide::kRavaradeShortCut, controls_.text(kIdeRavaradeShortCut));
  np.WriteString(store::kOptions, ide::kEnhancementShortCut, controls_.text(kIdeEnhancementShortCut));
  np.WriteString(store::kOptions, ide::kOptionsShortCut, controls_.text(kIdeOptionShortCut));
  np.WriteBool(store::kOptions, ide::kUndoAfterRavarade, controls_.checked(kIdeAllowUndo));
  np.WriteInteger(store::kOptions, ide::kMailIntegration, controls_.itemIndex(kIdeMailIntegration));
}

void OptionsDialog::OkButtonClick() { Preferences.WriteString(store::kPreferences, store::kLastUser, current_); }

bool profileNameAcceptable(std::string_view name) { return profileNameProblem(name).empty(); }

std::string unshownValuesMessage(std::string_view profileName, const std::vector<UnshownValue>& values) {
  std::string text = "These settings of the profile \"" + std::string(profileName) +
                     "\" cannot be shown as they are stored. Apply and Save As keep each as it is stored "
                     "unless you change it here:";
  for (const auto& v : values) text += "\n" + v.path + ": '" + v.text + "': " + v.reading;
  return text;
}

std::optional<std::string> shortcutCapture(unsigned virtualKey, bool shift, bool ctrl, bool alt) {
  if (virtualKey == 16 || virtualKey == 17 || virtualKey == 18) return std::nullopt;
  ide::ShortCut sc = static_cast<ide::ShortCut>(virtualKey & 0xFF);
  if (shift) sc |= ide::scShift;
  if (ctrl) sc |= ide::scCtrl;
  if (alt) sc |= ide::scAlt;
  return ide::ShortCutToText(sc);
}

}  // namespace options
