#pragma once
// A file name as printed to a terminal: one holding a line break or another
// control character is quoted with C escapes, so that it can neither pass
// for two lines nor reach the terminal as an escape sequence.

#include <string>

namespace platform {

std::string quotedName(const std::string& name);

}  // namespace platform
