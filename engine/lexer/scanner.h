#pragma once
// The scanner: one token per call, straight from the read buffer. Each byte
// is looked at once; keywords are classified in the same pass. A token that
// the end of the input cuts short is delivered as its state would end at a
// delimiter (an unterminated string or comment runs to the end).
//
// Inline, so the tokenizer's scan loop compiles into one piece.

#include <array>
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
  kWhite,   // blank, tab, vertical tab, form feed: dropped between tokens
  kStray,   // every other byte the language has no use for
  kLetter,  // letters and "_"
  kDigit,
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

// Keyword lookup: open addressing over a hash of the word's length and
// its first two and last case-folded characters.
inline constexpr std::uint32_t kSlots = 512;
constexpr std::uint32_t Fold(char c) { return static_cast<unsigned char>(c) | 0x20u; }
constexpr std::uint32_t SlotOf(const char* text, std::size_t length) {
  std::uint32_t h = static_cast<std::uint32_t>(length) * 0x2F1u + Fold(text[0]) * 0x65u + Fold(text[1]) * 0x11u +
                    Fold(text[length - 1]);
  return (h ^ (h >> 9)) & (kSlots - 1);
}

struct KeywordTable {
  TokenKind kind[kSlots];
};

constexpr KeywordTable MakeKeywordTable() {
  KeywordTable t{};
  for (std::uint32_t i = 0; i < kSlots; ++i) t.kind[i] = 0;
  for (int k = 1; k <= kKeywordCount; ++k) {
    std::string_view word = kKeywords[k];
    std::uint32_t slot = SlotOf(word.data(), word.size());
    while (t.kind[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    t.kind[slot] = static_cast<TokenKind>(k);
  }
  return t;
}

inline constexpr KeywordTable kKeywordTable = MakeKeywordTable();

inline bool EqualsFolded(const char* text, std::string_view keyword) {
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) | 0x20u) != static_cast<unsigned char>(keyword[i])) return false;
  return true;
}

inline TokenKind LookUp(const char* text, std::size_t length) {
  if (length < 2 || length > kMaxKeywordLength) return kKindIdentifier;
  for (std::uint32_t slot = SlotOf(text, length);; slot = (slot + 1) & (kSlots - 1)) {
    TokenKind k = kKeywordTable.kind[slot];
    if (k == 0) return kKindIdentifier;
    std::string_view word = kKeywords[k];
    if (word.size() == length && EqualsFolded(text, word)) return k;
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

}  // namespace scan_detail

// Scans the token that starts at position. Returns false at the end of the
// input (position then stands at end, past any trailing white space). The
// byte at end must be readable and zero, as after the read buffer's text.
[[gnu::always_inline]] inline bool ScanNext(char*& position, char* end, ScanResult& result) {
  using namespace scan_detail;
  char* p = position;
  result.SpanStart = p;
  for (;;) {
    while (kTables.category[static_cast<unsigned char>(*p)] == kWhite) ++p;
    if (p >= end) {
      position = end;
      return false;
    }
    if (*p == '\r' && p[1] != '\n') {
      ++p;  // a carriage return without its line feed is white space
      continue;
    }
    break;
  }
  char* const text = p;
  const unsigned char c = static_cast<unsigned char>(*p);
  const Category category = kTables.category[c];
  TokenKind kind;
  // Words are the most frequent tokens by far; a branch of their own ahead
  // of the jump table is measurably faster.
  if (category == kLetter) {
    ++p;
    while (kTables.identChar[static_cast<unsigned char>(*p)]) ++p;
    result.TextStart = text;
    result.TextEnd = p;
    result.Kind = LookUp(text, static_cast<std::size_t>(p - text));
    position = p;
    return true;
  }
  switch (category) {
    case kDigit:
      p = ScanNumber(p);
      kind = kKindIdentifier;
      break;
    case kLineFeed:
      ++p;
      kind = kKindNewline;
      break;
    case kReturn:  // followed by its line feed
      p += 2;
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
    default:  // kStray: the whole run, so none of it is lost from the output
      ++p;
      while (p < end && kTables.category[static_cast<unsigned char>(*p)] == kStray) ++p;
      kind = kKindStray;
      break;
  }
  result.TextStart = text;
  result.TextEnd = p;
  result.Kind = kind;
  position = p;
  return true;
}

}  // namespace engine
