#pragma once
// The chunked file copy that the bug report uses for the source file.

#include <cstddef>
#include <string>

namespace options {

inline constexpr std::size_t kCopyChunk = 50000;

// Copies `source` to a new file `target` (never through a link, mode 0600)
// through one buffer of at most 50000 bytes. True, or std::runtime_error
// with the reason: "Cannot open file <source>: ...", "Cannot create file
// <target>: ...", "Error reading file <source>: ...", "Error writing file
// <target>: ...". A target that exists already is not touched.
bool CopyFileChunked(const std::string& source, const std::string& target);

}  // namespace options
