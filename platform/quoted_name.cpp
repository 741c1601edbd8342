#include "platform/quoted_name.h"

#include <cstdio>

namespace platform {
namespace {

// The length of the UTF-8 sequence at `at` that is a printable character
// (not a C1 control, U+0080 to U+009F), or 0: a C0 control, DEL, a C1
// control, or a byte that starts no valid sequence. A terminal that reads
// bytes as Latin-1 takes a lone 0x9b for CSI, as UTF-8 ones take C2 9B.
std::size_t printable(const std::string& s, std::size_t at) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned c = byte(at);
  if (c < 0x20 || c == 0x7f) return 0;
  if (c < 0x80) return 1;
  auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xbf) {
    return byte(i) >= low && byte(i) <= high;
  };
  if (c == 0xc2) return follows(at + 1, 0xa0) ? 2 : 0;
  if (c >= 0xc3 && c <= 0xdf) return follows(at + 1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    unsigned low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
    return follows(at + 1, low, high) && follows(at + 2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    unsigned low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
    return follows(at + 1, low, high) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string quotedName(const std::string& name) {
  // An empty name is quoted too, so that a message shows it at all.
  bool plain = !name.empty();
  for (std::size_t at = 0, n; plain && at < name.size(); at += n) plain = (n = printable(name, at)) != 0;
  if (plain) return name;
  std::string out = "\"";
  for (std::size_t at = 0; at < name.size();) {
    char c = name[at];
    std::size_t n = printable(name, at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (n == 0) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.append(name, at, n);
      at += n;
      continue;
    }
    ++at;
  }
  return out + "\"";
}

}  // namespace platform
