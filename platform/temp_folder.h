#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// $TMPDIR or /tmp, always with a trailing '/'.
std::string tempPath();

// Creates (or replaces) a file with a fixed name in the temp folder for
// writing: never through a symbolic link, mode 0600. Null on failure.
std::FILE* createTempFile(std::string_view name);

}  // namespace platform
