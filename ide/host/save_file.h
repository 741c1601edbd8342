#pragma once
// Saving a file the way careful editors do: the file keeps its identity
// (mode, owner, group, links) and a failure part-way loses nothing.

#include <string>
#include <string_view>

namespace idehost {

// Replaces the bytes of the regular file at `path` (a link is followed). A
// new file written beside it replaces it by rename where that keeps its
// owner, group and links; otherwise (more than one link, an owner the new
// file cannot be given, no room for a new file in the folder) it is written
// in place, its old bytes kept in a backup copy until the new ones are
// complete and flushed. Empty on success, else why it failed; the file then
// holds its old bytes.
std::string saveFile(const std::string& path, std::string_view bytes);

// The in-place way alone.
std::string saveFileInPlace(const std::string& path, std::string_view bytes);

}  // namespace idehost
