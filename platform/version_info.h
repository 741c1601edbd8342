#pragma once
// Version information of program files. Files here carry no version
// resource, so a program declares the blocks of its own resource when it
// starts: named blocks such as "\VarFileInfo\Translation" (language and code
// page, two 16-bit little-endian numbers per translation) and
// "\StringFileInfo\040904E4\ProductVersion" (a text). Block names compare
// without regard to case.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::version_info {

// The file of the running program.
std::string programPath();

using Blocks = std::map<std::string, std::string>;

// Declares (or, with no blocks, withdraws) the version resource of a file.
void declare(std::string_view file, const Blocks& blocks);
bool has(std::string_view file);
// The bytes of a block; nullopt when the file has no resource or the
// resource no such block.
std::optional<std::string> query(std::string_view file, std::string_view block);

// The 4 bytes of one translation entry.
std::string translation(unsigned language, unsigned codePage);

}  // namespace platform::version_info
