#pragma once
// Library stand-in. A Windows library name maps to a file by one rule: a
// ".dll" extension (any case) becomes ".so", a name without extension gets
// ".so"; file names match without regard to case within their folder, and
// backslashes separate folders. Only absolute paths are loaded.

#include <string>
#include <string_view>

namespace platform::modules {

using Handle = void*;

// The file name a module name stands for: "RAVARADE.DLL" -> "ravarade.so"
// (case is kept; matching ignores it), "Quillomate" -> "Quillomate.so".
std::string fileNameFor(std::string_view moduleName);

// A library already loaded in this process whose file name is the module's
// file name (any case). Never loads one; null when there is none.
Handle findLoaded(std::string_view moduleName);

// Loads the library at an absolute path (backslashes allowed; the last
// part matched without regard to case). Null on a relative path or failure.
Handle load(std::string_view path);
void release(Handle module);

// The address of an exported function, or null.
void* findExport(Handle module, const char* name);

// The full path of the file a loaded module came from, empty when unknown.
std::string pathOf(Handle module);

}  // namespace platform::modules
