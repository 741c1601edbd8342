#pragma once
// The chunked file copy that the bug report uses for the source file.

#include <cstddef>
#include <string>
#include <string_view>

namespace options {

inline constexpr std::size_t kCopyChunk = 50000;

// Copies `source` to the file `targetName` in the temp folder, created there
// safely (no link followed, mode 0600; an existing file is replaced),
// through one buffer of at most 50000 bytes. True, or std::runtime_error:
// "Cannot open file <source>", "Cannot create file <target>",
// "Error reading file <source>", "Error writing file <target>".
bool CopyFileChunked(const std::string& source, std::string_view targetName);

}  // namespace options

namespace options {
// True when `source` is the very file (not a link to it) that `targetName`
// names in the temp folder: copying would empty it first.
bool isTempFile(const std::string& source, std::string_view targetName);
}  // namespace options
