#pragma once
// Helpers around the IDE that every build shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "ide/tools_api.h"

namespace expert {

// The IDE's version: the last part of its base registry key ("4.0"), else
// the major number of the IDE program's ProductVersion, else of its
// FileVersion; 0 when none of them gives one.
double IdeVersion(ide::ToolServices* toolServices);
// A text of the file's version information, empty when there is none.
std::string GetVersionInfoString(const std::string& fileName, const std::string& valueName);
// 1-based position of the text's last character that is one of the
// delimiters, 0 when there is none.
std::size_t LastDelimiterPos(std::string_view delimiters, std::string_view text);

// The file a run formats: the current file, or for a form file (".dfm") its
// unit (".pas").
std::string CurrentModuleName(ide::ToolServices* toolServices);
ide::Module* CurrentModule(ide::ToolServices* toolServices);

// Whether the IDE shows the file's editor as read-only: an editor window
// whose caption is the file's whole path and whose status bar's third panel
// reads "Read only". An editor of another file with the same name has no
// say.
bool IsReadOnly(const std::string& fileName);

// The whole length of the editor's text.
std::int64_t EditorTextLength(ide::Editor* editor);
// The input buffer the engine is to allocate for a text of that length: the
// length rounded down to a multiple of 1024, plus 11 KiB; at most INT32_MAX.
std::int32_t EngineBufferSizeFor(std::int64_t textLength);
std::int32_t EngineBufferSize(ide::Editor* editor);

}  // namespace expert
