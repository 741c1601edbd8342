/*
 * Converts shortcut texts to packed values and back. Both directions share the modifier table and
 * keyName, so a key that can be printed can also be read. Parsing strips modifier words from the
 * front, then looks up what remains as one key name; no state is kept between calls.
 */
#include "ide/shortcut.h"

#include <strings.h>

#include <array>
#include <optional>

namespace ide {
namespace {

struct NamedKey {
  unsigned code;
  const char* name;
};

constexpr std::array kNamedKeys = {
    NamedKey{0x08, "BkSp"}, NamedKey{0x09, "Tab"},   NamedKey{0x0D, "Enter"},
    NamedKey{0x1B, "Esc"},  NamedKey{0x20, "Space"}, NamedKey{0x21, "PgUp"},
    NamedKey{0x22, "PgDn"}, NamedKey{0x23, "End"},   NamedKey{0x24, "Home"},
    NamedKey{0x25, "Left"}, NamedKey{0x26, "Up"},    NamedKey{0x27, "Right"},
    NamedKey{0x28, "Down"}, NamedKey{0x2D, "Ins"},   NamedKey{0x2E, "Del"},
};

struct Modifier {
  ShortCut bit;
  std::string_view word;
};

constexpr std::array kModifiers = {Modifier{scShift, "Shift+"}, Modifier{scCtrl, "Ctrl+"},
                                   Modifier{scAlt, "Alt+"}};

bool startsWithNoCase(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && ::strncasecmp(s.data(), head.data(), head.size()) == 0;
}

std::string keyName(unsigned code) {
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
    return std::string(1, static_cast<char>(code));
  // Twelve codes in a row: 0x74 gives 0x74 - 0x70 + 1 = 5, so "F5".
  if (code >= 0x70 && code <= 0x7B) return "F" + std::to_string(code - 0x70 + 1);
  for (const auto& k : kNamedKeys)
    if (k.code == code) return k.name;
  return {};
}

std::optional<unsigned> keyCode(std::string_view name) {
  // Without the size check "Pg" would match "PgUp", and an empty name would match "BkSp", the
  // first code tried.
  for (unsigned code = 0x08; code <= 0xFF; ++code) {
    std::string known = keyName(code);
    if (!known.empty() && known.size() == name.size() &&
        ::strncasecmp(known.data(), name.data(), name.size()) == 0)
      return code;
  }
  return std::nullopt;
}

}  // namespace

ShortCut TextToShortCut(std::string_view text) {
  ShortCut shift = 0;
  // Passes repeat until one strips nothing, so order is free: "Ctrl+Shift+F" loses "Ctrl+" in the
  // first pass and "Shift+" in the second.
  for (bool found = true; found;) {
    found = false;
    for (const auto& m : kModifiers) {
      if (startsWithNoCase(text, m.word)) {
        shift |= m.bit;
        text.remove_prefix(m.word.size());
        found = true;
      }
    }
  }
  auto code = keyCode(text);
  return code ? static_cast<ShortCut>(shift | *code) : 0;
}

std::string ShortCutToText(ShortCut shortCut) {
  std::string name = keyName(shortCut & 0xFF);
  // Modifiers are dropped along with a nameless key.
  if (name.empty()) return {};
  std::string text;
  for (const auto& m : kModifiers)
    if (shortCut & m.bit) text += m.word;
  return text + name;
}

}  // namespace ide
