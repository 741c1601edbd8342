/*
 * Converts between stored text and values, and reads and writes both kinds of registry entry. Text
 * items pass through itemPath and a length check before they reach the key's default value; line
 * lists are built from such items, with a count beside them. Named values go straight to the key
 * and fall back to the caller's default.
 */
#include "settings/encoding.h"

#include <limits>
#include <utility>

#include "settings/option_table.h"
#include "settings/store.h"

namespace settings {

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}

std::int32_t textToInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign is consumed in the same step, so a second one, as in "--1", meets the digit check and
  // throws.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) throw ConversionError(text);
  // Magnitude in 64 bits; the limit allows one more below zero than above.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') throw ConversionError(text);
    magnitude = magnitude * 10 + (c - '0');
    // Checked after each digit, so the magnitude never exceeds 2147483648 before the next
    // multiplication and cannot overflow 64 bits, however long the text is.
    if (magnitude > limit) throw ConversionError(text);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool textToBool(std::string_view text) { return textToInteger(text) != 0; }

std::string integerToText(std::int32_t n) { return std::to_string(n); }

std::string_view boolToText(bool b) { return b ? "1" : "0"; }

std::int32_t atolValue(std::string_view text) {
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t n = 0;  // unsigned: long digit strings wrap instead of overflowing
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    n = n * 10u + static_cast<std::uint32_t>(text[i] - '0');
  // Negation modulo 2^32: "-5" gives 4294967291, which converts to -5. Likewise "4294967297" has
  // already wrapped to 1.
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

std::optional<std::string> readDefaultText(const Key& key, std::string_view subpath, std::size_t bufferSize) {
  auto text = key.subkeyDefault(subpath);
  // The 1 is the terminating zero: a buffer of 256 takes 255 characters, and a buffer of 0 takes
  // nothing, not even empty text.
  if (!text || text->size() + 1 > bufferSize) return std::nullopt;
  return text;
}

std::string itemPath(std::string_view section, std::string_view item) {
  std::string path(section);
  path += '\\';
  path += item;
  return path;
}

std::optional<std::string> readTextItem(const Key& root, std::string_view section, std::string_view item) {
  std::string path = itemPath(section, item);
  if (path.size() > store::kOptionsItemPathRoom) return std::nullopt;
  return readDefaultText(root, path, store::kOptionsTextBuffer);
}

bool writeTextItem(const Key& root, std::string_view section, std::string_view item, std::string_view text) {
  std::string path = itemPath(section, item);
  // Only the path is limited here. Text too long for the read buffer is still stored, and
  // readTextItem then reports it as missing.
  if (path.size() > store::kOptionsItemPathRoom) return false;
  return root.setSubkeyDefault(path, text);
}

void writeLineList(const Key& root, std::string_view section, std::string_view path,
                   const std::vector<std::string>& lines) {
  writeTextItem(root, section, lineCountPath(path), integerToText(static_cast<std::int32_t>(lines.size())));
  for (std::size_t n = 0; n < lines.size(); ++n)
    writeTextItem(root, section, linePath(path, static_cast<int>(n)), lines[n]);
}

std::vector<std::string> readLineList(const Key& root, std::string_view section, std::string_view path) {
  auto countText = readTextItem(root, section, lineCountPath(path));
  // A missing count becomes 0, and a negative one never enters the loop below, so both give an
  // empty list.
  std::int32_t count = countText ? textToInteger(*countText) : 0;
  std::vector<std::string> lines;
  // A count stored by other means may be far beyond the lines that exist;
  // the first missing line ends the list, so the work stays bounded.
  for (std::int32_t n = 0; n < count; ++n) {
    auto line = readTextItem(root, section, linePath(path, n));
    // Tests for a missing item, not for empty text; an empty line is kept and reading goes on.
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

std::string readNamedString(const Key& key, std::string_view name, std::string_view fallback) {
  // A stored empty string counts as present and is returned instead of the fallback.
  auto v = key.string(name);
  return v ? *v : std::string(fallback);
}

std::uint32_t readNamedDword(const Key& key, std::string_view name, std::uint32_t fallback) {
  return key.dword(name).value_or(fallback);
}

bool readNamedBool(const Key& key, std::string_view name, bool fallback) {
  auto v = key.dword(name);
  // Presence is decided first, so a stored 0 gives false even when the fallback is true.
  return v ? *v != 0 : fallback;
}

bool writeNamedBool(const Key& key, std::string_view name, bool value) { return key.setDword(name, value ? 1 : 0); }

}  // namespace settings
