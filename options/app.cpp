/*
 * Sets up both kinds of preference object with the same application and company, and keeps the one
 * title that the message and error boxes show.
 */
#include "options/app.h"

#include "options/prefer.h"
#include "options/qor_prefer.h"
#include "options/window_placement.h"
#include "platform/message_box.h"

namespace options {
namespace {
std::string gTitle = "Options";
}

void setUpPreferences(prefer::TPreferences& p, std::string_view windowName) {
  p.SetApp("Quillomate");
  p.SetCompany("Morvane");
  p.KeepWindowPosition = false;
  p.WindowName = windowName;
  // Comes last, once the names and the window setting are in place.
  p.Loaded();
}

void setUpPreferences(qorprefer::TQorPreferences& p, bool keepWindowPosition, std::string_view windowName) {
  p.SetApp("Quillomate");
  p.SetCompany("Morvane");
  p.KeepWindowPosition = keepWindowPosition;
  p.WindowName = windowName;
  p.Loaded();
}

// Returns a reference to the shared title, so a holder sees what a later setApplicationTitle
// stores.
const std::string& applicationTitle() { return gTitle; }
void setApplicationTitle(std::string_view title) { gTitle = title; }

void showMessage(std::string_view text) { platform::messageBox(nullptr, text, gTitle, platform::MB_OK); }

void showException(const std::exception& e) {
  if (dynamic_cast<const Abort*>(&e)) return;
  platform::messageBox(nullptr, e.what(), gTitle, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace options
