#pragma once
// Helpers for the tests of the tree and the constructs: parse a construct
// from a source text and describe a tree in one line.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/entry/engine_error.h"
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

// Table checks: the tree a source gives with the token read next, and the
// message of a source the grammar refuses.
struct TreeCase {
  const char* source;
  int set;
  std::string tree;
  std::string next;  // text of the token read next, "" at the end of the input
};

template <class T>
void CheckTrees(std::initializer_list<TreeCase> cases) {
  for (const TreeCase& c : cases) {
    LexerCall call(c.source);
    auto construct = ParseFrom<T>(call, c.set);
    EXPECT_EQ(Describe(*construct), c.tree) << c.source;
    Token* next = call.tokens().GetToken();
    EXPECT_EQ(next ? std::string(next->Text()) : std::string(), c.next) << c.source;
    delete next;
  }
}

struct ErrorCase {
  const char* source;
  int set;
  const char* message;
};

// Every token delivered before the failure must stay in the tree: the
// sanitizer run reports a leak otherwise.
template <class T>
void CheckErrors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    LexerCall call(c.source);
    T construct;
    try {
      construct.Parse(call.tokens().GetToken(), c.set);
      ADD_FAILURE() << "no error: " << c.source;
    } catch (const EngineMessage& m) {
      EXPECT_EQ(m.text(), c.message) << c.source;
    }
  }
}

}  // namespace engine::testing
