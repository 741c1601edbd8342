#pragma once
// What the type constructs share while they parse: a look past newline and
// comment tokens, and the keyword groups they decide on.

#include <optional>

#include "engine/lexer/token.h"

namespace engine::types {

struct Ahead {
  TokenKind Kind;  // the first token that is neither a newline nor a comment
  int Count;       // tokens read to reach it, itself included
};

// Reads ahead to the next token that is neither a newline nor a comment and
// puts everything back, so the next GetToken delivers the same tokens again.
// Empty at the end of the input.
std::optional<Ahead> LookPastNewlinesAndComments();

bool IsOrdinalTypeKeyword(TokenKind kind);
bool IsRealTypeKeyword(TokenKind kind);
bool IsVisibilityKeyword(TokenKind kind);
// register pascal cdecl stdcall safecall: the conventions a method takes.
bool IsMethodCallingConvention(TokenKind kind);

}  // namespace engine::types
