#pragma once
// The expert library's application object: its message boxes belong to the
// IDE's main window and carry that window's title.

#include <string>

#include "ide/tools_api.h"

namespace expert {

struct Application {
  ide::WindowHandle Handle = nullptr;
  std::string Title() const;
};

extern Application gApplication;

// The class library's simple message dialog.
void ShowMessage(const std::string& text);

// Why the exception being handled was thrown, in words for the user (never
// the bare name of an exception class). Only inside a handler.
std::string WhyFailed();

}  // namespace expert
