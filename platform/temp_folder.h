#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// $TMPDIR or /tmp, always with a trailing '/'.
std::string tempPath();

// Opens a file with a fixed name in the temp folder for writing, mode 0600:
// a new one, or the user's own regular file there, emptied. Whatever else
// holds the name (a link, a FIFO or another special file, another user's
// file, a file with a second name elsewhere) is neither followed, waited
// on, emptied nor written. Null on failure, with why in `why` when given.
std::FILE* createTempFile(std::string_view name, std::string* why = nullptr);

}  // namespace platform
