/*
 * Keyword lookups in both directions, over the scanner's compile-time tables.
 */
#include "engine/lexer/scanner.h"

namespace engine {

std::string_view KeywordSpelling(TokenKind kind) {
  return IsKeywordKind(kind) ? scan_detail::kKeywords[kind] : std::string_view();
}

TokenKind ClassifyWord(const char* text, std::size_t length) {
  // With the word's end as limit, no byte beyond it is read.
  return scan_detail::LookUp(text, length, text + length);
}

}  // namespace engine
