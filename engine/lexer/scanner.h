#pragma once
// The scanner: one token per call, straight from the read buffer. Each byte
// is looked at once; keywords are classified in the same pass. A token that
// the end of the input cuts short is delivered as its state would end at a
// delimiter (an unterminated string or comment runs to the end).
//
// Inline, so the tokenizer's scan loop compiles into one piece.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/lexer/token_kinds.h"

namespace engine {

struct ScanResult {
  char* SpanStart;  // leading white space, then the text
  char* TextStart;
  char* TextEnd;  // one past the text; the next scan starts here
  TokenKind Kind;
};

// Keyword kind of a word, or kKindIdentifier; case-insensitive.
TokenKind ClassifyWord(const char* text, std::size_t length);

namespace scan_detail {

// clang-format off
inline constexpr std::array<std::string_view, kKeywordCount + 1> kKeywords = {
    "",            "absolute",  "abstract",     "and",         "array",       "as",
    "asm",         "assembler", "at",           "automated",   "begin",       "case",
    "cdecl",       "class",     "const",        "constructor", "default",     "destructor",
    "dispid",      "div",       "do",           "downto",      "dynamic",     "else",
    "end",         "except",    "exports",      "external",    "file",        "finalization",
    "finally",     "for",       "forward",      "function",    "goto",        "if",
    "implementation", "in",     "index",        "inherited",   "initialization", "inline",
    "interface",   "is",        "label",        "library",     "message",     "mod",
    "name",        "nil",       "not",          "nodefault",   "object",      "of",
    "on",          "or",        "override",     "packed",      "pascal",      "private",
    "procedure",   "program",   "property",     "protected",   "public",      "published",
    "raise",       "read",      "record",       "register",    "repeat",      "resident",
    "set",         "shl",       "shr",          "stdcall",     "stored",      "string",
    "then",        "threadvar", "to",           "try",         "type",        "unit",
    "until",       "uses",      "var",          "virtual",     "while",       "write",
    "with",        "xor",       "boolean",      "byte",        "bytebool",    "cardinal",
    "char",        "comp",      "currency",     "double",      "extended",    "integer",
    "longbool",    "longint",   "out",          "real",        "shortint",    "single",
    "smallint",    "variant",   "word",         "wordbool",    "dispinterface", "readonly",
    "writeonly",   "safecall",  "near",         "far",         "resourcestring", "export",
    "implements",  "overload",  "reintroduce"};
// clang-format on

inline constexpr std::size_t kMaxKeywordLength = 14;

// Byte categories the scanner dispatches on.
enum Category : std::uint8_t {
  kWhite,   // tab, vertical tab, form feed: dropped between tokens (blanks go first)
  kStray,   // every other byte the language has no use for
  kLetter,  // letters and "_"
  kDigit,
  kZero,  // the byte after the text, or a stray zero inside it
  kLineFeed,
  kReturn,
  kQuote,
  kBraceOpen,
  kParenOpen,
  kSlash,
  kColon,
  kLess,
  kGreater,
  kDot,
  kDollar,
  kHash,
  kSingle,  // one-character symbols complete in themselves
};

struct Tables {
  Category category[256];
  TokenKind singleKind[256];
  bool identChar[256];
  bool hexDigit[256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.category[c] = kStray;
    t.singleKind[c] = 0;
    t.identChar[c] = false;
    t.hexDigit[c] = false;
  }
  t.category[' '] = t.category['\t'] = t.category['\v'] = t.category['\f'] = kWhite;
  for (int c = 'a'; c <= 'z'; ++c) {
    t.category[c] = t.category[c - 32] = kLetter;
    t.identChar[c] = t.identChar[c - 32] = true;
  }
  t.category['_'] = kLetter;
  t.identChar['_'] = true;
  for (int c = '0'; c <= '9'; ++c) {
    t.category[c] = kDigit;
    t.identChar[c] = t.hexDigit[c] = true;
  }
  for (int c = 'a'; c <= 'f'; ++c) t.hexDigit[c] = t.hexDigit[c - 32] = true;
  t.category[0] = kZero;
  t.category['\n'] = kLineFeed;
  t.category['\r'] = kReturn;
  t.category['\''] = kQuote;
  t.category['{'] = kBraceOpen;
  t.category['('] = kParenOpen;
  t.category['/'] = kSlash;
  t.category[':'] = kColon;
  t.category['<'] = kLess;
  t.category['>'] = kGreater;
  t.category['.'] = kDot;
  t.category['$'] = kDollar;
  t.category['#'] = kHash;
  const struct {
    char c;
    TokenKind kind;
  } singles[] = {{'+', kKindPlus},        {'-', kKindMinus},        {'*', kKindStar},   {'=', kKindEqual},
                 {'[', kKindLeftBracket}, {']', kKindRightBracket}, {',', kKindComma},  {')', kKindRightParen},
                 {';', kKindSemicolon},   {'^', kKindCaret},        {'@', kKindAtSign}, {'}', kKindRightBrace}};
  for (const auto& s : singles) {
    t.category[static_cast<unsigned char>(s.c)] = kSingle;
    t.singleKind[static_cast<unsigned char>(s.c)] = s.kind;
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

// Keyword lookup. A word is compared as two 64-bit values: its first eight
// characters (fewer for a shorter word, the rest zero) and, for a longer
// word, its last eight, both case-folded by setting bit 0x20 of every byte
// (which turns only the capitals into other letters). The first value and
// the length choose the slot of an open-addressed table.
inline constexpr std::uint64_t kFold = 0x2020202020202020u;
inline constexpr std::uint32_t kSlotBits = 9;
inline constexpr std::uint32_t kSlots = 1u << kSlotBits;

constexpr std::uint64_t LowBytes(std::size_t count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

constexpr std::uint32_t SlotOf(std::uint64_t head, std::size_t length) {
  return static_cast<std::uint32_t>(((head ^ length) * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
}

// Eight bytes as one value, the first in the lowest byte.
inline std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

struct Keyword {
  std::uint64_t head;
  std::uint64_t tail;  // zero for words of up to eight characters
  std::uint8_t length;
};

struct KeywordTable {
  TokenKind slot[kSlots];
  Keyword word[kKeywordCount + 1];
};

constexpr std::uint64_t PackBytes(std::string_view text) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i)
    v |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return v;
}

constexpr KeywordTable MakeKeywordTable() {
  KeywordTable t{};
  for (std::uint32_t i = 0; i < kSlots; ++i) t.slot[i] = 0;
  t.word[0] = Keyword{0, 0, 0};
  for (int k = 1; k <= kKeywordCount; ++k) {
    std::string_view word = kKeywords[k];
    std::uint64_t head = PackBytes(word);
    std::uint64_t tail = word.size() > 8 ? PackBytes(word.substr(word.size() - 8)) : 0;
    t.word[k] = Keyword{head, tail, static_cast<std::uint8_t>(word.size())};
    std::uint32_t slot = SlotOf(head, word.size());
    while (t.slot[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    t.slot[slot] = static_cast<TokenKind>(k);
  }
  return t;
}

inline constexpr KeywordTable kKeywordTable = MakeKeywordTable();

// The word at text, of length characters; limit is the first byte that
// must not be read.
inline TokenKind LookUp(const char* text, std::size_t length, const char* limit) {
  if (length < 2 || length > kMaxKeywordLength) return kKindIdentifier;
  std::uint64_t head;
  if (limit - text >= 8) {
    head = Load64(text);
  } else {
    head = 0;
    for (std::size_t i = 0; i < length; ++i) head |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  head = (head | kFold) & LowBytes(length);
  const std::uint64_t tail = length > 8 ? Load64(text + length - 8) | kFold : 0;
  for (std::uint32_t slot = SlotOf(head, length);; slot = (slot + 1) & (kSlots - 1)) {
    TokenKind k = kKeywordTable.slot[slot];
    if (k == 0) return kKindIdentifier;
    const Keyword& word = kKeywordTable.word[k];
    if (word.head == head && word.tail == tail && word.length == length) return k;
  }
}

// The scanner relies on a byte at end that is none of the characters it
// looks for (the read buffer's terminating zero): it peeks one character
// ahead and runs over digits, letters and blanks without testing for the end.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return kTables.hexDigit[static_cast<unsigned char>(c)]; }
inline char* SkipDigits(char* p) {
  while (IsDigit(*p)) ++p;
  return p;
}
inline char* SkipHex(char* p) {
  while (IsHex(*p)) ++p;
  return p;
}

// A run of blanks, such as an indentation, eight at a time while eight
// bytes of the text remain.
inline char* SkipBlanks(char* p, char* end) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020u;
  while (end - p >= 8) {
    if (std::uint64_t other = Load64(p) ^ kBlanks) return p + std::countr_zero(other) / 8;
    p += 8;
  }
  while (*p == ' ') ++p;
  return p;
}

// Digits, an optional fraction, and after a fraction an optional exponent.
// A number followed by ".." ends before the range symbol.
inline char* ScanNumber(char* p) {
  p = SkipDigits(p + 1);
  if (*p == '.') {
    if (p[1] == '.') return p;
    p = SkipDigits(p + 1);
    if (*p == 'e' || *p == 'E') {
      ++p;
      if (*p == '+' || *p == '-') ++p;
      p = SkipDigits(p);
    }
  }
  return p;
}

// A quote ends the literal unless another quote follows it at once.
inline char* ScanString(char* p, char* end) {
  ++p;
  for (;;) {
    auto* quote = static_cast<char*>(std::memchr(p, '\'', static_cast<std::size_t>(end - p)));
    if (!quote) return end;
    p = quote + 1;
    if (*p != '\'') return p;
    ++p;
  }
}

// From after the opening "(*" to after "*)", or to the end.
inline char* ScanParenComment(char* p, char* end) {
  for (;;) {
    auto* star = static_cast<char*>(std::memchr(p, '*', static_cast<std::size_t>(end - p)));
    if (!star) return end;
    if (star[1] == ')') return star + 2;
    p = star + 1;
  }
}

inline char* FindAfter(char* p, char* end, char c) {
  auto* found = static_cast<char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
  return found ? found + 1 : end;
}

// The whole run of stray bytes, so none of it is lost from the output.
inline char* ScanStray(char* p, char* end) {
  for (++p; p < end; ++p) {
    Category category = kTables.category[static_cast<unsigned char>(*p)];
    if (category != kStray && category != kZero) break;
  }
  return p;
}

}  // namespace scan_detail

// Scans the token that starts at position. Returns false at the end of the
// input (position then stands at end, past any trailing white space). The
// byte at end must be readable and zero, as after the read buffer's text.
[[gnu::always_inline]] inline bool ScanNext(char*& position, char* end, ScanResult& result) {
  using namespace scan_detail;
  char* p = position;
  result.SpanStart = p;
  char* text;
  TokenKind kind;
  for (;;) {
    // Most tokens follow one blank or none; a line's indentation is a run.
    if (*p == ' ') {
      ++p;
      if (*p == ' ') p = SkipBlanks(p + 1, end);
    }
    text = p;
    const unsigned char c = static_cast<unsigned char>(*p);
    const Category category = kTables.category[c];
    // Words are the most frequent tokens by far; a branch of their own ahead
    // of the jump table is measurably faster.
    if (category == kLetter) {
      ++p;
      while (kTables.identChar[static_cast<unsigned char>(*p)]) ++p;
      result.TextStart = text;
      result.TextEnd = p;
      result.Kind = LookUp(text, static_cast<std::size_t>(p - text), end + 1);
      position = p;
      return true;
    }
    switch (category) {
      case kWhite:  // other than a blank
        ++p;
        continue;
      case kReturn:
        if (p[1] != '\n') {
          ++p;  // a carriage return without its line feed is white space
          continue;
        }
        p += 2;
        kind = kKindNewline;
        break;
      case kZero:
        if (p >= end) {
          position = end;
          return false;
        }
        p = ScanStray(p, end);
        kind = kKindStray;
        break;
      case kDigit:
        p = ScanNumber(p);
        kind = kKindIdentifier;
        break;
      case kLineFeed:
        ++p;
        kind = kKindNewline;
        break;
      case kQuote:
        p = ScanString(p, end);
        kind = kKindStringLiteral;
        break;
      case kBraceOpen:
        p = FindAfter(p + 1, end, '}');
        kind = kKindBlockComment;
        break;
      case kParenOpen:
        if (p[1] == '*') {
          p = ScanParenComment(p + 2, end);
          kind = kKindBlockComment;
        } else {
          ++p;
          kind = kKindLeftParen;
        }
        break;
      case kSlash:
        if (p[1] == '/') {
          p = FindAfter(p + 2, end, '\n');
          kind = kKindLineComment;
        } else {
          ++p;
          kind = kKindSlash;
        }
        break;
      case kColon:
        if (p[1] == '=') {
          p += 2;
          kind = kKindAssign;
        } else {
          ++p;
          kind = kKindColon;
        }
        break;
      case kLess:
        if (p[1] == '=') {
          p += 2;
          kind = kKindLessEqual;
        } else if (p[1] == '>') {
          p += 2;
          kind = kKindNotEqual;
        } else {
          ++p;
          kind = kKindLess;
        }
        break;
      case kGreater:
        if (p[1] == '=') {
          p += 2;
          kind = kKindGreaterEqual;
        } else {
          ++p;
          kind = kKindGreater;
        }
        break;
      case kDot:
        if (p[1] == '.') {
          p += 2;
          kind = kKindRange;
        } else {
          ++p;
          kind = kKindPeriod;
        }
        break;
      case kDollar:
        if (IsHex(p[1])) {
          p = SkipHex(p + 2);
          kind = kKindCharConstant;
        } else {
          ++p;
          kind = kKindDollar;
        }
        break;
      case kHash:
        if (IsDigit(p[1])) {
          p = SkipDigits(p + 2);
          kind = kKindCharConstant;
        } else if (p[1] == '$' && IsHex(p[2])) {
          p = SkipHex(p + 3);
          kind = kKindCharConstant;
        } else {
          ++p;
          kind = kKindHash;
        }
        break;
      case kSingle:
        ++p;
        kind = kTables.singleKind[c];
        break;
      default:  // kStray
        p = ScanStray(p, end);
        kind = kKindStray;
        break;
    }
    break;
  }
  result.TextStart = text;
  result.TextEnd = p;
  result.Kind = kind;
  position = p;
  return true;
}

}  // namespace engine
