/*
 * Lets the dialog write only once its values come from the database, a state kept in loaded_.
 * write() doesn't look at that flag, so callers ask readyToWrite first.
 */
#include "options/store_access.h"

#include "options/app.h"
#include "platform/registry.h"

namespace options {

namespace registry = platform::registry;

bool StoreAccess::openAtStart() {
  loaded_ = registry::ensureOpen();
  return loaded_;
}

std::string StoreAccess::startMessage() const {
  return "The settings database cannot be read:\n" + registry::openError() +
         "\n\nThe dialog shows default values, not your stored settings, and writes nothing to the "
         "database. Apply, Save As, Delete and choosing a profile try to open it again.";
}

bool StoreAccess::readyToWrite(const std::function<void()>& reload) {
  // The database isn't tried again here; a later failure shows up in write().
  if (loaded_) return true;
  if (!registry::ensureOpen()) {
    showMessage(nothingSavedMessage(registry::openError()));
    return false;
  }
  // Set before `reload` runs, so loaded() is already true inside it, and the next call goes
  // straight through.
  loaded_ = true;
  if (reload) reload();
  showMessage(
      "The settings database can be read now, and the dialog shows your stored settings in place of the "
      "defaults. Nothing was saved: make your changes again.");
  return false;
}

std::string StoreAccess::write(const std::function<void()>& action) {
  registry::WriteTransaction tx;
  if (!tx.ok()) return tx.error();
  try {
    action();
  } catch (...) {
    // The transaction's own error takes precedence over the exception.
    if (std::string why = tx.error(); !why.empty()) return why;
    throw;
  }
  if (!tx.commit()) return tx.error();
  return {};
}

std::string nothingSavedMessage(const std::string& why) {
  return "Nothing was saved to the settings database:\n" + why;
}

}  // namespace options
