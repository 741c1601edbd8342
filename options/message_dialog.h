#pragma once
// The message box as the program shows it on Qt. A box always fits the
// available screen: a long text shows its first line, with the rest in a
// scrolling area below it.

#include "platform/message_box.h"

namespace options {

// Shows the box modally and gives the platform's answer (IDOK, IDYES, ...).
int showMessageDialog(const platform::MessageBoxCall& call);

}  // namespace options
