/*
 * Tells whether formatting changed the tokens of a source, leaving layout aside. Scan cuts the
 * text into spans and marks the conditional directives, Collect uses those marks to merge
 * switched-off regions into single tokens, and Tokens copies the texts out, folding case or white
 * space where it doesn't count. TokenChange does this for both texts and describes the first
 * difference. Spans are offsets, so Collect and Tokens must work on the same string that Scan was
 * given.
 */
#include "engine/fuzz/token_check.h"

#include <algorithm>
#include <string_view>

namespace fuzzcheck {
namespace {

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c); }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Dropped between tokens: a carriage return alone is white space too.
bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The order after kNone must match kNames in DirectiveCode, which turns a position into a code by
// adding 1.
enum Code { kNone, kDefine, kUndef, kIfdef, kIfndef, kElse, kEndif };

// The span is half-open: end is the offset just behind the last character.
struct Raw {
  TokenType type;
  std::size_t begin, end;  // the token's text
  std::size_t line;
  Code code = kNone;
};

// The conditional directive a block comment is, by the prefix after "$".
Code DirectiveCode(std::string_view text) {
  // Either way at lands just behind the "$"; 0 means the comment is no directive.
  std::size_t at = text.starts_with("{$") ? 2 : text.starts_with("(*$") ? 3 : 0;
  if (at == 0) return kNone;
  static constexpr std::string_view kNames[] = {"define", "undef", "ifdef", "ifndef", "else", "endif"};
  // Only the start is compared, so what follows the word doesn't matter. None of the names is the
  // beginning of another, so the order of the tests has no effect.
  std::string_view rest = text.substr(at);
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (rest.size() >= kNames[i].size() && SameFolded(rest.substr(0, kNames[i].size()), kNames[i]))
      return static_cast<Code>(i + 1);
  return kNone;
}

// The second blank-separated word, without the "}" or "*)" behind it.
std::string_view DefineName(std::string_view text) {
  std::size_t gap = text.find(' ');
  if (gap == std::string_view::npos) return {};
  std::size_t start = text.find_first_not_of(' ', gap);
  if (start == std::string_view::npos) return {};
  std::size_t stop = text.find(' ', start);
  std::string_view name = text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
  // name holds at least one character here, as start is not a blank. "{$define }" leaves just "}"
  // and so ends as an empty name.
  if (name.back() == '}')
    name.remove_suffix(1);
  else if (name.back() == ')')
    name.remove_suffix(std::min<std::size_t>(2, name.size()));
  return name;
}

std::vector<Raw> Scan(const std::string& text) {
  std::vector<Raw> out;
  const std::size_t n = text.size();
  // Gives 0 past the end, which belongs to none of the character classes, so the loops and
  // look-aheads below stop there without checks of their own.
  auto at = [&](std::size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(text[i]) : 0; };
  // Returns the offset behind the match, or the end of the text when there is none, so an unclosed
  // comment or literal runs to the end.
  auto find = [&](std::size_t from, std::string_view what) {
    std::size_t e = text.find(what, from);
    return e == std::string::npos ? n : e + what.size();
  };
  std::size_t line = 1, counted = 0;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = at(i);
    if (IsWhite(c)) {
      ++i;
      continue;
    }
    std::size_t e = i + 1;
    TokenType type = TokenType::Symbol;
    if (IsLetter(c)) {
      while (IsWordChar(at(e))) ++e;
      type = TokenType::Word;
    } else if (IsDigit(c)) {
      while (IsDigit(at(e))) ++e;
      // The second test keeps a range apart: "1..5" gives "1", ".." and "5", while "1.5e-3" is one
      // token.
      if (at(e) == '.' && at(e + 1) != '.') {
        for (++e; IsDigit(at(e));) ++e;
        if (at(e) == 'e' || at(e) == 'E') {
          ++e;
          if (at(e) == '+' || at(e) == '-') ++e;
          while (IsDigit(at(e))) ++e;
        }
      }
      type = TokenType::Word;
    } else if (c == '\'') {
      // Two quotes in a row stand for one; a literal may run over lines.
      for (;;) {
        // For 'a''b' the first search stops at offset 3, where another quote stands; the next
        // starts at 4 and ends at 6, behind the closing quote.
        e = find(e, "'");
        if (at(e) != '\'') break;
        ++e;
      }
      type = TokenType::String;
    } else if (c == '{') {
      e = find(e, "}");
      type = TokenType::Comment;
    } else if (c == '(' && at(e) == '*') {
      // Starts behind the star, so that the star of "(*)" isn't taken for part of the end mark.
      e = find(e + 1, "*)");
      type = TokenType::Comment;
    } else if (c == '/' && at(e) == '/') {
      // The line break belongs to the token; Squeezed drops it later.
      e = find(e + 1, "\n");
      type = TokenType::Comment;
    } else if ((c == ':' && at(e) == '=') || (c == '<' && (at(e) == '=' || at(e) == '>')) ||
               (c == '>' && at(e) == '=') || (c == '.' && at(e) == '.')) {
      ++e;
    } else if (c == '$' && IsHex(at(e))) {
      while (IsHex(at(e))) ++e;
      type = TokenType::Constant;
    } else if (c == '#' && IsDigit(at(e))) {
      while (IsDigit(at(e))) ++e;
      type = TokenType::Constant;
    } else if (c == '#' && at(e) == '$' && IsHex(at(e + 1))) {
      for (++e; IsHex(at(e));) ++e;
      type = TokenType::Constant;
    } else if (std::string_view("+-*/=<>[].,():;^@}$#").find(static_cast<char>(c)) == std::string_view::npos) {
      type = TokenType::Stray;  // a byte at a time: two runs that meet read as one
    }
    // Counts from the start of the previous token, so line breaks inside that token are included
    // and no stretch of text is counted twice.
    line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                 text.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
    counted = i;
    Raw r{type, i, e, line};
    if (type == TokenType::Comment && c != '/') r.code = DirectiveCode(std::string_view(text).substr(i, e - i));
    out.push_back(r);
    i = e;
  }
  return out;
}

// Collects conditional regions as the engine's tokenizer does: the part
// from the directive that switches code off to the ELSE or ENDIF of its
// level becomes one token. Input the engine refuses (an ENDIF alone, a
// region without its end) needs no faithful reading.
std::vector<Raw> Collect(const std::string& text, std::vector<Raw> raw, const std::string& defines) {
  std::vector<std::string> defined;
  for (std::size_t from = 0; from <= defines.size();) {
    std::size_t comma = std::min(defines.find(',', from), defines.size());
    if (comma > from) defined.push_back(defines.substr(from, comma - from));
    from = comma + 1;
  }
  auto name = [&](const Raw& r) { return DefineName(std::string_view(text).substr(r.begin, r.end - r.begin)); };
  auto has = [&](std::string_view symbol) {
    return std::any_of(defined.begin(), defined.end(), [&](const std::string& d) { return SameFolded(d, symbol); });
  };
  auto apply = [&](const Raw& r) {
    std::string_view symbol = name(r);
    if (symbol.empty()) return;
    // A symbol defined twice is stored twice, and one UNDEF removes both.
    if (r.code == kDefine)
      defined.emplace_back(symbol);
    else
      std::erase_if(defined, [&](const std::string& d) { return SameFolded(d, symbol); });
  };
  // IFDEF is active when the symbol is defined, IFNDEF when it isn't: for an undefined symbol,
  // IFNDEF compares false with false and gives true.
  auto active = [&](const Raw& r) { return (r.code == kIfdef) == has(name(r)); };

  std::vector<Raw> out;
  int depth = 0, nestedSkips = 0;
  bool skipping = false;
  std::size_t skipStart = 0;
  // Replaces everything from skipStart on by one token that reaches from the first one's begin to
  // the last one's end and keeps the first one's line.
  auto mash = [&] {
    Raw merged = out[skipStart];
    merged.end = out.back().end;
    merged.type = TokenType::Directive;
    out.resize(skipStart);
    out.push_back(merged);
    skipping = false;
  };
  for (const Raw& r : raw) {
    // Must come before the switch: skipStart is the index of the token just added, and mash takes
    // the last one as the region's end.
    out.push_back(r);
    switch (r.code) {
      case kNone: break;
      case kDefine:
      case kUndef:
        // A DEFINE or UNDEF in switched-off code has no effect on the symbols.
        if (!skipping) apply(r);
        break;
      case kIfdef:
      case kIfndef:
        ++depth;
        if (skipping) {
          // Counts the conditionals opened inside the skipped part, so that their ELSE and ENDIF
          // don't end it.
          ++nestedSkips;
        } else if (!active(r)) {
          skipping = true;
          skipStart = out.size() - 1;
        }
        break;
      case kElse:
        if (depth == 0) break;
        // An ELSE reached in active code starts a skipped part. With X undefined, "{$ifdef X} a
        // {$else} b {$endif}" becomes one token up to the ELSE, then b and the ENDIF; with X
        // defined it becomes the IFDEF, a, and one token from the ELSE to the ENDIF.
        if (!skipping) {
          skipping = true;
          skipStart = out.size() - 1;
        } else if (nestedSkips == 0) {
          mash();
        }
        break;
      case kEndif:
        if (depth == 0) break;
        --depth;
        if (skipping) {
          // With no nested conditional open, this ENDIF closes the skipped part and belongs to the
          // merged token.
          if (nestedSkips == 0)
            mash();
          else
            --nestedSkips;
        }
        break;
    }
  }
  return out;
}

// A comment compares with each run of white space as one blank and none at
// its end: the engine indents a comment's later lines anew and drops blanks
// at the ends of lines.
std::string Squeezed(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (IsWhite(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    // The blank is written only when another character follows, so white space at either end
    // disappears: " a \n  b " becomes "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::string Quoted(const Token& token) {
  std::string t = token.text;
  // The 57 characters and the three dots make 60 again.
  if (t.size() > 60) t = t.substr(0, 57) + "...";
  for (char& c : t)
    if (c == '\n' || c == '\r') c = ' ';
  return "`" + t + "`";
}

std::string Shown(const std::vector<Token>& tokens, std::size_t from) {
  if (from >= tokens.size()) return "(the end)";
  std::string out;
  for (std::size_t k = from; k < tokens.size() && k < from + 4; ++k) out += (out.empty() ? "" : " ") + Quoted(tokens[k]);
  return out;
}

std::string LineOf(const std::vector<Token>& tokens, std::size_t k) {
  return k < tokens.size() ? std::to_string(tokens[k].line) : "end";
}

// The first place where two lists part.
std::string FirstDifference(const std::vector<Token>& a, const std::vector<Token>& b) {
  // Expects lists that differ. When one is the beginning of the other, k stops at the shorter
  // one's size and that side is shown as the end.
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return "source line " + LineOf(a, k) + " " + Shown(a, k) + " became, at line " + LineOf(b, k) + ", " + Shown(b, k);
}

}  // namespace

std::vector<Token> Tokens(const std::string& text, const std::string& defines) {
  std::vector<Token> tokens;
  for (const Raw& r : Collect(text, Scan(text), defines)) {
    std::string_view t = std::string_view(text).substr(r.begin, r.end - r.begin);
    Token token{r.type, std::string(t), r.line};
    // Letter case doesn't count in words and constants, so $FF equals $ff; string literals keep
    // theirs.
    if (r.type == TokenType::Word || r.type == TokenType::Constant)
      std::transform(token.text.begin(), token.text.end(), token.text.begin(), Lower);
    if (r.type == TokenType::Comment || r.type == TokenType::Directive) {
      // A merged region is squeezed as well, so new indentation inside it is no change, but a
      // different letter case is.
      token.text = Squeezed(t);
      // A compiler directive moved elsewhere would switch other code.
      if (t.starts_with("{$") || t.starts_with("(*$")) token.type = TokenType::Directive;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string TokenChange(const std::string& source, const std::string& formatted, const std::string& defines,
                        bool commentsMayMove) {
  auto a = Tokens(source, defines), b = Tokens(formatted, defines);
  if (a == b) return {};
  if (!commentsMayMove) return FirstDifference(a, b);
  auto split = [](const std::vector<Token>& all, std::vector<Token>& code, std::vector<Token>& comments) {
    // Directives go with the code, so their order is still checked when comments may move.
    for (const auto& t : all) (t.type == TokenType::Comment ? comments : code).push_back(t);
    // Sorting by text pairs up comments that have only changed places.
    std::stable_sort(comments.begin(), comments.end(), [](const Token& x, const Token& y) { return x.text < y.text; });
  };
  std::vector<Token> codeA, codeB, commentsA, commentsB;
  split(a, codeA, commentsA);
  split(b, codeB, commentsB);
  if (codeA != codeB) return FirstDifference(codeA, codeB);
  if (commentsA == commentsB) return {};
  std::size_t k = 0;
  while (k < commentsA.size() && k < commentsB.size() && commentsA[k] == commentsB[k]) ++k;
  // Both lists are sorted, so at the first mismatch the smaller text has no partner on the other
  // side. With {a}, {c} before and {a}, {b}, {c} after, they part at {c} against {b}, and {b} is
  // reported as new.
  if (k < commentsA.size() && (k == commentsB.size() || commentsA[k].text < commentsB[k].text))
    return "the comment " + Quoted(commentsA[k]) + " of source line " + LineOf(commentsA, k) + " is gone";
  return "the comment " + Quoted(commentsB[k]) + " at line " + LineOf(commentsB, k) + " was not in the source";
}

}  // namespace fuzzcheck
