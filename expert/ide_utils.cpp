/*
 * Answers questions about the running IDE: its version, the file and module a run works on,
 * whether that file's editor is read-only, and how large a buffer its text needs. The version
 * comes from a chain of sources in which 0 means "not found, try the next". Missing tool services,
 * files or editors give an empty, null, false or zero result. No state is kept between calls.
 */
#include "expert/ide_utils.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ide/ref.h"
#include "platform/version_info.h"
#include "platform/windows.h"

namespace expert {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The whole text as a number with "." as the decimal separator, whatever the
// user's locale; 0 when it is none.
double toFloat(std::string_view text) {
  text = trimmed(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by anything else is refused: "4,0" stops at the comma and gives 0. The
  // finite check is needed because from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

// The number before the first "." of a version text such as "4.0.5.104".
double majorOf(std::string_view version) {
  auto dot = version.find('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view head = trimmed(version.substr(0, dot));
  int value = 0;
  auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), value);
  return ec == std::errc() && end == head.data() + head.size() ? value : 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  // Comparing the sizes first keeps strncasecmp within both views, which need not end in a zero.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::size_t LastDelimiterPos(std::string_view delimiters, std::string_view text) {
  auto pos = text.find_last_of(delimiters);
  // Counting from 1 makes the result the index just after the delimiter: in "a\4.0" the backslash
  // has index 1, and 2 is where "4.0" starts.
  return pos == std::string_view::npos ? 0 : pos + 1;
}

double IdeVersion(ide::ToolServices* toolServices) {
  double version = 0;
  std::string key = toolServices ? toolServices->GetBaseRegistryKey() : std::string();
  if (std::size_t pos = LastDelimiterPos("\\", key); pos > 0)
    version = toFloat(std::string_view(key).substr(pos, 50));
  std::string program = platform::version_info::programPath();
  if (version == 0) version = majorOf(GetVersionInfoString(program, "ProductVersion"));
  if (version == 0) version = majorOf(GetVersionInfoString(program, "FileVersion"));
  return version;
}

std::string GetVersionInfoString(const std::string& fileName, const std::string& valueName) {
  namespace vi = platform::version_info;
  if (fileName.empty() || !vi::has(fileName)) return {};
  auto translation = vi::query(fileName, "\\VarFileInfo\\Translation");
  if (!translation || translation->size() < 4) return {};
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and spoiling the
  // joined words.
  auto byte = [&](int i) { return static_cast<unsigned char>((*translation)[i]); };
  char code[9];
  // The block's name is two little-endian 16-bit words in hex: bytes 09 04 E4 04 become
  // "040904E4", eight digits plus the zero that code has room for.
  std::snprintf(code, sizeof code, "%04X%04X", byte(0) | byte(1) << 8, byte(2) | byte(3) << 8);
  auto value = vi::query(fileName, "\\StringFileInfo\\" + std::string(code) + "\\" + valueName);
  return value ? *value : std::string();
}

std::string CurrentModuleName(ide::ToolServices* toolServices) {
  if (!toolServices) return {};
  std::string name = toolServices->GetCurrentFile();
  // Only the three letters after the dot are replaced, so "Main.DFM" becomes "Main.pas". The size
  // check keeps size() - 4 from wrapping.
  if (name.size() >= 4 && equalNoCase(std::string_view(name).substr(name.size() - 4), ".dfm"))
    name.replace(name.size() - 3, 3, "pas");
  return name;
}

ide::Module* CurrentModule(ide::ToolServices* toolServices) {
  std::string name = CurrentModuleName(toolServices);
  // Null tool services give an empty name, so they are not dereferenced here.
  return name.empty() ? nullptr : toolServices->GetModuleInterface(name);
}

bool IsReadOnly(const std::string& fileName) {
  namespace win = platform::windows;
  if (fileName.empty()) return false;
  for (auto form : win::children(nullptr)) {
    if (win::className(form) != "TEditWindow" || win::windowText(form) != fileName) continue;
    for (auto bar : win::children(form)) {
      if (win::className(bar) != "TStatusBar") continue;
      auto panels = win::panels(bar);
      if (panels.size() >= 3 && panels[2] == "Read only") return true;
    }
  }
  return false;
}

std::int64_t EditorTextLength(ide::Editor* editor) {
  ide::Ref<ide::Writer> writer(editor ? editor->CreateWriter() : nullptr);
  if (!writer) return 0;
  // Moving to the largest position runs to the end of the text, where the writer's position is its
  // length.
  writer->CopyTo(INT_MAX);
  return std::max(writer->Position(), 0);
}

std::int32_t EngineBufferSizeFor(std::int64_t textLength) {
  // For 3000 bytes this is (2 + 11) * 1024 = 13312. The sum is done in 64 bits so that it can be
  // capped below before it is narrowed.
  std::int64_t size = (std::max<std::int64_t>(textLength, 0) / 1024 + 11) * 1024;
  return static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
}

std::int32_t EngineBufferSize(ide::Editor* editor) { return EngineBufferSizeFor(EditorTextLength(editor)); }

}  // namespace expert
