/*
 * Holds the application object and shows message boxes under its title, which is the window's own
 * while the handle is a live window.
 */
#include "expert/application.h"

#include <exception>
#include <new>

#include "platform/message_box.h"
#include "platform/windows.h"

namespace expert {

Application gApplication;

std::string Application::Title() const {
  if (Handle && platform::windows::isWindow(Handle)) return platform::windows::windowText(Handle);
  return "Quillomate";
}

void ShowMessage(const std::string& text) {
  platform::messageBox(gApplication.Handle, text, gApplication.Title(), platform::MB_OK);
}

std::string WhyFailed() {
  try {
    // Rethrows the exception in flight; bad_alloc is caught before its base, std::exception.
    throw;
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown error";
  }
}

}  // namespace expert
