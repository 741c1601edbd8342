#pragma once
// What the options dialog does, apart from its widgets: the category tree,
// the profile list and its actions (switch, save as, delete), Apply and
// Exit, the IdeOptions page and shortcut capture. The window drives it and
// mirrors the profile list box from it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/prefer.h"
#include "options/profile.h"
#include "options/qor_prefer.h"

namespace options {

// One node of the category tree after numbering and pruning.
struct TreeNode {
  std::string text;
  int page;    // the notebook page it shows
  int parent;  // index in the same list; -1 for a top-level node
};
// The tree in display order: every node numbered by its place in the full
// tree, then the nodes of the unfinished categories removed with their
// children (22 remain).
std::vector<TreeNode> categoryTree();
// The caption of each of the 34 notebook pages.
std::string_view pageCaption(int page);
inline constexpr int kPageCount = 34;

// The profile drop-down list as the dialog sees it: with nothing selected it
// keeps showing its last text.
struct ProfileListBox {
  std::vector<std::string> items;
  int itemIndex = -1;
  std::string text;
  void fill(const std::vector<std::string>& names) {
    items = names;
    itemIndex = -1;
  }
  void select(int index) {
    itemIndex = index;
    if (index >= 0) text = items[static_cast<std::size_t>(index)];
  }
};

// The names of the IDE options page's controls.
inline constexpr std::string_view kIdeAllowUndo = "IDEAllowUndoCheckBox";
inline constexpr std::string_view kIdeRavaradeShortCut = "IDERavaradeShortCut";
inline constexpr std::string_view kIdeOptionShortCut = "IDEOptionShortCut";
inline constexpr std::string_view kIdeEnhancementShortCut = "IDEEnhancementShortCut";
inline constexpr std::string_view kIdeBugShortCut = "IDEBugShortCut";
inline constexpr std::string_view kIdeMailIntegration = "IDEMailIntegrationCombo";

class OptionsDialog {
 public:
  // Sets up and loads both preference components.
  explicit OptionsDialog(ProfileControls& controls);

  prefer::TPreferences Preferences;
  qorprefer::TQorPreferences NewPreferences;
  ProfileListBox settingsCmbo;
  bool DeleteButtonEnabled = true;
  // Once a choice, Save As or Delete has changed the list, the current
  // profile and Delete's state, before the profile loads and any box about
  // it shows: the window shows the list as it now is.
  std::function<void()> profileListChanged;

  const std::string& currentProfile() const { return current_; }
  const std::vector<std::string>& profileNames() const { return names_; }

  // The start sequence from reading LastUser on; showFirstPage runs after the
  // profile has loaded. The IdeOptions are read whatever happened to the
  // profile; an exception of the profile's load is passed on afterwards.
  void FormCreate(const std::function<void()>& showFirstPage);
  // The actions that write. Each asks what it must ask first, then makes
  // its writes as one transaction, and only once they are kept changes what
  // the dialog shows and shows what follows (a profile's values it cannot
  // show): no box waits while the store is held. Each returns why nothing
  // was saved, the dialog left as it was; empty when the writes were kept or
  // there were none.
  //
  // The list's entry `index`, chosen by mouse or keyboard, becomes the
  // current profile.
  std::string settingsCmboChange(int index);
  // Save As, once the name form ended with OK.
  std::string SaveAs(std::string_view name);
  std::string DeleteButtonClick();
  // The profile and the IdeOptions; LastUser too when the start had to
  // choose another profile than the one it names.
  std::string ApplyButtonClick();
  // Exit: records the current profile, unless it is only the start's choice
  // in place of a missing or unusable LastUser; the window then closes.
  std::string OkButtonClick();

 private:
  // LoadProfile, then one message for the values it cannot show as stored.
  void loadProfile();
  // Each value on its own; one that its control cannot show as stored is
  // named, and kept by Apply until the user changes that control.
  void readIdeOptions();
  // The IdeOptions value of that name as stored; nullopt when there is none.
  std::optional<platform::registry::Value> storedIdeValue(std::string_view name);
  // The IdeOptions value behind this control is to stay as stored.
  bool keptAsStored(std::string_view control) const;
  void writeIdeOptions();
  void writeProfileName(const std::string& name);
  // Once the writes that chose it are kept: the list as `names` with entry
  // `index` chosen, and its profile current and loaded.
  void becomeCurrent(std::vector<std::string> names, int index);

  ProfileControls& controls_;
  std::string current_;
  std::vector<std::string> names_;  // sorted, letter case ignored
  // The loaded profile's values that its controls cannot show: kept as
  // stored by Apply and Save As unless the user changes their control.
  std::vector<UnshownValue> unshown_;
  // The controls of the IdeOptions that do not show their stored value.
  std::vector<std::string> ideUnshown_;
  // LastUser holds the current profile's name.
  bool nameStored_ = false;
  // The start chose "Default" over a LastUser that cannot be a profile name.
  bool choicePending_ = false;
};

// The Save Options form accepts a name that is not empty, makes no nested
// keys (no backslash), is one the engine can read from LastUser and keeps
// every item path within the store's room.
bool profileNameAcceptable(std::string_view name);

// The message for the values of a profile that its controls cannot show.
std::string unshownValuesMessage(std::string_view profileName, const std::vector<UnshownValue>& values);
// The same for the IdeOptions: one line per value.
std::string unshownIdeOptionsMessage(const std::vector<std::string>& lines);

// Shortcut capture: the text of a key with the shift state held, which
// becomes the shortcut field's whole text. Nothing for a key that is not
// captured, on which the field and the dialog act as usual: Shift, Ctrl or
// Alt alone (virtual-key codes 16, 17, 18), a key that no shortcut text
// names (typed into the field), and the dialog's own keys (Tab and
// Shift+Tab, Enter and Esc).
std::optional<std::string> shortcutCapture(unsigned virtualKey, bool shift, bool ctrl, bool alt);

}  // namespace options
