#pragma once
// Table checks for the type constructs' tests: the tree a source gives with
// the token read next, and the message of a source the grammar refuses.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/entry/engine_error.h"
#include "engine/tree/tree_test_support.h"

namespace engine::testing {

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
