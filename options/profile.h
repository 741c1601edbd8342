#pragma once
// Loading and saving a formatting profile: which dialog control holds which
// value of the profile, and how each value is converted on the way. The
// controls are reached through ProfileControls, so the mapping runs without
// any widget.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options/prefer.h"
#include "settings/option_table.h"

namespace options {

// The dialog's controls by name.
class ProfileControls {
 public:
  virtual ~ProfileControls() = default;
  // Spin edits: the field's text, and the number to show.
  virtual std::string spinText(std::string_view name) const = 0;
  virtual void setSpinValue(std::string_view name, std::int32_t value) = 0;
  // Drop-down lists and radio groups: the selected position (-1: none).
  virtual int itemIndex(std::string_view name) const = 0;
  virtual void setItemIndex(std::string_view name, int index) = 0;
  virtual bool checked(std::string_view name) const = 0;
  virtual void setChecked(std::string_view name, bool on) = 0;
  virtual std::vector<std::string> lines(std::string_view name) const = 0;
  virtual void setLines(std::string_view name, const std::vector<std::string>& lines) = 0;
  // Edit fields.
  virtual std::string text(std::string_view name) const = 0;
  virtual void setText(std::string_view name, std::string_view text) = 0;
  // Whether the user has changed the control since it last received a value.
  virtual bool changedByUser(std::string_view name) const = 0;
};

enum class ControlKind { Spin, DropDown, RadioGroup, CheckBox, Memo };

// The control of a single value.
std::string_view controlName(settings::Option id);
ControlKind controlKind(settings::Option id);
// The control of a group member; empty for a member without one.
std::string_view memberControlName(settings::Group g, settings::GroupMember m);
// Every control that a profile fills, each once.
std::vector<std::string_view> profileControlNames();

// The number a spin edit's text stands for: truncated toward zero; a field
// that is empty or holds no number counts as the spin's lower bound.
std::int32_t spinNumber(std::string_view text, settings::Range range);
// What a spin shows for a stored number: clamped to its bounds, unless it has
// none.
std::int32_t spinShown(std::int32_t value, settings::Range range);

// The longest start of `text` within `bytes` bytes that ends on a character
// boundary (of UTF-8).
std::string_view startWithin(std::string_view text, std::size_t bytes);

// The longest profile name, in bytes of UTF-8: one the engine can read from
// "LastUser" (98 bytes), whose item paths ("Settings\<name>\" and the longest value
// path) also fit the options program's 255 characters.
std::size_t maxProfileNameLength();
// Why a name cannot be a profile name (empty, a backslash, too long); empty
// when it can.
std::string profileNameProblem(std::string_view name);

// The current profile, from "Preferences\LastUser": "Default" when it is
// missing or empty, since an empty name would address "Settings" itself, and
// also when it cannot be a profile name; `problem` then says why.
struct CurrentProfile {
  std::string name;
  std::string problem;  // empty: the stored name is used as it is
  bool stored = false;  // LastUser holds the name as it is
};
CurrentProfile readCurrentProfile(prefer::TPreferences& prefs);
std::string currentProfileName(prefer::TPreferences& prefs);

// A stored value that its control cannot show as stored: a text that is no
// integer, a number beyond the control's range or list, a check other than
// 0 or 1. The control shows what it can of what the formatter makes of the
// text; saving the profile keeps the stored text unless the user has
// changed that control.
struct UnshownValue {
  std::string path;     // within the profile
  std::string text;     // as stored
  std::string control;  // the control that stands for it
  std::string reading;  // what the formatter does with it, and what the control shows
  // Set when it is stored as another type than text: what it holds. Such a
  // value is kept by leaving it alone, as no text can stand for it.
  std::string otherType;
  // Items kept with it, as stored: the lines of a line list whose count is
  // this value. Path within the profile, then the text.
  std::vector<std::pair<std::string, std::string>> alsoKept;
};

// Copies the profile's values into the controls, in the dialog's load order;
// a missing value gives its engine default, so the dialog shows what the
// engine formats with. Every control receives a value (a list whose entries
// hold none of the stored value shows no choice); the values it cannot show
// as stored are returned.
std::vector<UnshownValue> LoadProfile(prefer::TPreferences& prefs, std::string_view profileName,
                                      ProfileControls& controls);
// Writes every control's value into the profile; a value of `unshown` whose
// control the user has not changed is written as it was stored.
void SaveProfile(prefer::TPreferences& prefs, std::string_view profileName, const ProfileControls& controls,
                 const std::vector<UnshownValue>& unshown = {});
// Save As: the profile `to` becomes a copy of the profile `from` as stored,
// every value of whatever type, so that the formatter reads the copy as it
// reads the original; every value of the dialog that `from` does not hold is
// written as its control shows it, and the values of the controls the user
// changed are written over the copy. So `to` is whole, also when `from` was
// never saved. Onto `from` itself (a name equal without regard to case)
// nothing is copied, and the rest is the same.
void SaveProfileAs(prefer::TPreferences& prefs, std::string_view from, std::string_view to,
                   const ProfileControls& controls);

void WriteProfileLines(prefer::TPreferences& prefs, std::string_view section, std::string_view name,
                       const std::vector<std::string>& lines);

}  // namespace options
