#pragma once
// What the type constructs share while they parse: a look past newline and
// comment tokens, and the keyword groups they decide on.

#include <optional>

#include "engine/lexer/token.h"
#include "engine/tree/construct.h"

namespace engine {

// The common base of the type constructs: their Parse routines act on code
// tokens only, while the newline and comment tokens met on the way stay
// where they stood, as children.
class TypeConstruct : public Construct {
 protected:
  using Construct::Construct;
  // The next token that is neither a newline nor a comment; those met on
  // the way are appended. At the end of the input fails with the
  // "unexpected end of input" message of title, by default the construct's.
  Token* NextCodeToken(const char* title = nullptr);
  // first itself when it is code, else, after appending it, the next code
  // token.
  Token* CodeToken(Token* first, const char* title = nullptr);
};

}  // namespace engine

namespace engine::types {

struct Ahead {
  TokenKind Kind;  // the first token that is neither a newline nor a comment
  int Count;       // tokens read to reach it, itself included
};

// Reads ahead to the next token that is neither a newline nor a comment and
// puts everything back, so the next GetToken delivers the same tokens again.
// Empty at the end of the input. held is the token read before, which owner
// has not placed yet (see Construct::LookAheadToken).
std::optional<Ahead> LookPastNewlinesAndComments(Construct& owner, Token* held);

bool IsOrdinalTypeKeyword(TokenKind kind);
bool IsRealTypeKeyword(TokenKind kind);
bool IsVisibilityKeyword(TokenKind kind);
// register pascal cdecl stdcall safecall: the conventions a method takes.
bool IsMethodCallingConvention(TokenKind kind);

}  // namespace engine::types
