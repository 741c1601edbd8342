#pragma once
// The settings database as the options dialog uses it: whether the values
// on screen came from it, and what the user is told when it cannot be read
// or written. The dialog never writes values it did not read from the
// database over the stored ones, and never stays open because of it.

#include <functional>
#include <string>

namespace options {

class StoreAccess {
 public:
  // At start, before anything is read: whether the database opens (a failed
  // open is tried again). The dialog's values are the stored ones only then.
  bool openAtStart();
  bool loaded() const { return loaded_; }
  // Says that the database cannot be read, where it is and why, and that the
  // dialog shows defaults and writes nothing.
  std::string startMessage() const;

  // Before an action that writes what the dialog shows: true when the
  // dialog shows the stored values. Otherwise the database is tried again.
  // When it opens now, `reload` puts the stored values on screen in place of
  // the defaults; either way the user is told that nothing was saved and
  // why, and the action is skipped (false).
  bool readyToWrite(const std::function<void()>& reload);

  // Runs `action` as one transaction: all of its writes or none. Empty when
  // they were made; else why not ("<path>: <reason>"). An exception of the
  // action that came from a failed write gives that reason; any other
  // propagates (and nothing is written).
  static std::string write(const std::function<void()>& action);

 private:
  bool loaded_ = false;
};

// The message for a write that did not happen.
std::string nothingSavedMessage(const std::string& why);
// The note the dialog shows while its values are not the stored ones.
inline constexpr const char* kNotStoredNote =
    "Not your stored settings: the settings database cannot be read (see the message at start).";

}  // namespace options
