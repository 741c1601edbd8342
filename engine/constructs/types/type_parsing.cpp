/*
 * Implements the token reading and keyword tests that the type constructs share. NextCodeToken and
 * CodeToken consume tokens and keep skipped newlines and comments in the tree, while
 * LookPastNewlinesAndComments only peeks and leaves the tokenizer where it was.
 */
#include "engine/constructs/types/type_parsing.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/construct.h"

namespace engine {

Token* TypeConstruct::NextCodeToken(const char* title) {
  for (;;) {
    Token* t = NextToken(title ? title : ConstructTitle(Id));
    if (!IsNewlineOrComment(*t)) return t;
    // Placed in the tree before the next read, so the token already has an owner if that read
    // fails at the end of the input.
    AppendChild(t);
  }
}

Token* TypeConstruct::CodeToken(Token* first, const char* title) {
  if (!IsNewlineOrComment(*first)) return first;
  AppendChild(first);
  return NextCodeToken(title);
}

}  // namespace engine

namespace engine::types {

std::optional<Ahead> LookPastNewlinesAndComments(Construct& owner, Token* held) {
  Tokenizer& tk = tokenizer();
  tk.Mark();
  std::optional<Ahead> found;
  // Counting starts at 1 to include the token found: newline, comment, name gives Count 3.
  for (int count = 1;; ++count) {
    const Token* t = owner.LookAheadToken(held);
    if (!t) break;
    if (!IsNewlineOrComment(*t)) {
      found = Ahead{t->Kind, count};
      break;
    }
  }
  // Both ways out of the loop come through here, so the tokens are put back even when nothing was
  // found.
  tk.Reset();
  return found;
}

bool IsOrdinalTypeKeyword(TokenKind kind) {
  switch (kind) {
    case kKindInteger:
    case kKindShortint:
    case kKindSmallint:
    case kKindLongint:
    case kKindByte:
    case kKindWord:
    case kKindCardinal:
    case kKindBoolean:
    case kKindBytebool:
    case kKindWordbool:
    case kKindLongbool:
    case kKindChar: return true;
    default: return false;
  }
}

// Kept apart from the ordinal keywords because Type wraps Integer in an OrdinalType but leaves
// Double a plain token.
bool IsRealTypeKeyword(TokenKind kind) {
  switch (kind) {
    case kKindReal:
    case kKindSingle:
    case kKindDouble:
    case kKindExtended:
    case kKindComp:
    case kKindCurrency: return true;
    default: return false;
  }
}

bool IsVisibilityKeyword(TokenKind kind) {
  return kind == kKindPrivate || kind == kKindProtected || kind == kKindPublic || kind == kKindPublished;
}

bool IsMethodCallingConvention(TokenKind kind) {
  switch (kind) {
    case kKindRegister:
    case kKindPascal:
    case kKindCdecl:
    case kKindStdcall:
    case kKindSafecall: return true;
    default: return false;
  }
}

}  // namespace engine::types
