#pragma once
// The store's two encodings and the options program's conversions.
//
// Text items: a section and an item name (either may hold backslashes)
// address the default REG_SZ value of the key root\{section}\{item}; writing
// creates the keys on the way. A key without a default value reads as empty
// text, a missing key as a failed read.
//
// Named values: ordinary values of one key (the IdeOptions, the window
// placement); REG_SZ for text, REG_DWORD for integers and Booleans.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace settings {

using platform::registry::Key;

// The options program's conversions (the class library's).
class ConversionError : public std::runtime_error {
 public:
  // Message "'<text>' is not a valid integer value".
  explicit ConversionError(std::string_view text);
};
// Strict: blanks before an optional sign, then decimal digits up to the end,
// within 32 bits; anything else (empty text included) throws ConversionError.
std::int32_t textToInteger(std::string_view text);
// True for any integer other than 0; throws as textToInteger.
bool textToBool(std::string_view text);
std::string integerToText(std::int32_t n);
std::string_view boolToText(bool b);  // "1" or "0"

// The engine's conversion, which the options dialog also shows for a text it
// cannot read: what atol makes of it (blanks skipped, an optional sign,
// decimal digits up to the first other character; no digits give 0). Digits
// beyond 32 bits wrap around (two's complement) instead of overflowing.
std::int32_t atolValue(std::string_view text);

// The default text of key\subpath read into a buffer of bufferSize bytes
// (terminating zero included): nullopt when the key is missing or the text
// does not fit.
std::optional<std::string> readDefaultText(const Key& key, std::string_view subpath, std::size_t bufferSize);

// "{section}\{item}".
std::string itemPath(std::string_view section, std::string_view item);

// Text items as the options program reads and writes them: at most 255
// characters of text, item paths of at most 255 characters. A longer path
// reads as missing and is not written (false), so no key is created for it.
std::optional<std::string> readTextItem(const Key& root, std::string_view section, std::string_view item);
bool writeTextItem(const Key& root, std::string_view section, std::string_view item, std::string_view text);

// A line list under item path `path`: "{path}\Line Count" first, then
// "{path}\Line{n}". Writing fewer lines than before leaves the older higher
// items in place; reading stops at the count, or at the first missing (or
// unreadable) line. A missing count means no lines; a count that is no
// integer throws ConversionError.
void writeLineList(const Key& root, std::string_view section, std::string_view path,
                   const std::vector<std::string>& lines);
std::vector<std::string> readLineList(const Key& root, std::string_view section, std::string_view path);

// Named values, each read only when it exists with the expected type; else
// the caller's default. Any REG_DWORD other than 0 reads as true.
std::string readNamedString(const Key& key, std::string_view name, std::string_view fallback);
std::uint32_t readNamedDword(const Key& key, std::string_view name, std::uint32_t fallback);
bool readNamedBool(const Key& key, std::string_view name, bool fallback);
bool writeNamedBool(const Key& key, std::string_view name, bool value);

}  // namespace settings
