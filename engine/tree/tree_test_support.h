#pragma once
// Helpers for the tests of the tree and the constructs: parse a construct
// from a source text and describe a tree in one line.

#include <memory>
#include <string>

#include "engine/lexer/lexer_test_support.h"
#include "engine/tree/construct.h"

namespace engine::testing {

// The tree as text: a construct as Name(children), a token as its text
// (newline "\n"), a generated token with "+" after it, a copy with "'"
// after it, a silenced token with "~" before it.
std::string Describe(const Node& node);

// Parses a T from the call's first token with the termination set.
template <class T>
std::unique_ptr<T> ParseFrom(LexerCall& call, int terminationSet) {
  auto construct = std::make_unique<T>();
  construct->Parse(call.tokens().GetToken(), terminationSet);
  return construct;
}

// Writes the remaining tokens of the call as the driver writes them.
void WriteRest(LexerCall& call);

}  // namespace engine::testing
