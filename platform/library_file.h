#pragma once
// Whether a library is there, by the same rule modules::load follows:
// backslashes separate folders, a ".dll" extension stands for ".so", and the
// file name matches without regard to case within its folder.

#include <string>
#include <string_view>

namespace platform::modules {

// The file a library path names; empty for a relative path or when no such
// file exists.
std::string libraryFile(std::string_view path);

}  // namespace platform::modules
