#pragma once
// Every message box of a process goes through one sink. A host installs its
// own (idehost prints, tests record, the options program shows a dialog);
// with none installed the box is one line "<title>: <text>" on stderr.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Style flags, as the original message-box call takes them.
enum MessageBoxStyle : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TASKMODAL = 0x2000,
};
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
  void* owner;
  std::string text;
  std::string title;
  unsigned style;
};

using MessageBoxSink = std::function<int(const MessageBoxCall&)>;

// Installs a sink and returns the one it replaces; an empty sink restores
// the standard-error default.
MessageBoxSink setMessageBoxSink(MessageBoxSink sink);

int messageBox(void* owner, std::string_view text, std::string_view title, unsigned style);

}  // namespace platform
