#pragma once
// A file name as printed to a terminal: one holding a line break or another
// control character (C0, DEL, or C1 as UTF-8), or bytes that are no UTF-8,
// is quoted with C escapes, so that it can neither pass for two lines nor
// reach the terminal as an escape sequence; an empty name is printed as "".
// Other characters stay as they are.

#include <string>

namespace platform {

std::string quotedName(const std::string& name);

}  // namespace platform
