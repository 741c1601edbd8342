#include "expert/application.h"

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

}  // namespace expert
