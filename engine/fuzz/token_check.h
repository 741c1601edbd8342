#pragma once
// The token check of the formatting cases, the real-code check and the fuzz
// target: formatting may change the white space between tokens, the case of
// letters outside strings and comments, and the indentation of a comment's
// later lines; the single-statement join and the placing of begin may move
// a comment. Nothing else: no token glued to the next, split, lost, added or
// changed.
//
// The text is read by the dialect's scanning rules, string literals running
// over lines as the engine's do, so a quote that stands alone in an inactive
// conditional region opens a string there as well. Conditional regions are
// collected as the engine collects them: an inactive part is one comment.

#include <cstddef>
#include <string>
#include <vector>

namespace fuzzcheck {

enum class TokenType {
  Word,       // identifier, keyword or number, case folded
  Constant,   // "$" hex digits, "#" digits, "#$" hex digits, case folded
  String,     // with its case and every character
  Symbol,     // one- or two-character symbol
  Stray,      // one byte the language has no use for
  Comment,    // block or line comment, white space runs as one blank
  Directive,  // a block comment that starts with "{$" or "(*$", or an inactive part
};

struct Token {
  TokenType type;
  std::string text;  // as compared
  std::size_t line;  // where it starts, from 1
  bool operator==(const Token& o) const { return type == o.type && text == o.text; }
};

// The tokens of a source text, line breaks left out. defines: the symbols
// the engine starts with, comma-separated ("WIN32,VER90").
std::vector<Token> Tokens(const std::string& text, const std::string& defines);

// What changed between the source's tokens and the formatted text's, for a
// person to read; empty when nothing did. commentsMayMove: a comment may
// stand elsewhere among the code (compiler directives and stray bytes may
// not).
std::string TokenChange(const std::string& source, const std::string& formatted, const std::string& defines,
                        bool commentsMayMove);

inline bool SameTokens(const std::string& source, const std::string& formatted, const std::string& defines,
                       bool commentsMayMove = true) {
  return TokenChange(source, formatted, defines, commentsMayMove).empty();
}

}  // namespace fuzzcheck
