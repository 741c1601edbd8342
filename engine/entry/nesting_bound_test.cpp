// The levels found before the call bound the levels the parse reaches, for
// every way of nesting, and stay near them: a stack sized from them holds
// the tree and is not much larger than it needs.

#include "engine/entry/nesting_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/entry/parser.h"
#include "engine/entry/text_callbacks.h"
#include "engine/tree/construct.h"
#include "platform/message_box.h"
#include "tests/test_support.h"

namespace engine {
namespace {

// The deepest level a whole engine call over source reaches.
int DeepestLevelOfACall(const std::string& source) {
  testing_text::UseSource(source);
  Parser parser(static_cast<std::int32_t>(source.size()) + 1, 32000);
  parser.Run();
  return DeepestNestingReached();
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Shape {
  const char* name;
  std::string before, opening, inner, closing, after;
  // Brackets the tree keeps flat count as nesting all the same.
  bool flatInTheTree = false;
};

TEST(NestingLevels, BoundTheLevelsTheParseReachesForEveryWayOfNesting) {
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
  const std::string program = "program p;\nbegin\n", main = "end.\n", types = "program p;\ntype t = ";
  const Shape shapes[] = {
      {"blocks", program, "begin\n", "x;\n", "end;\n", main},
      {"if then", program, "if a then\n", "x := 1;\n", "", main},
      {"else if", program + "if a = 0 then x := 0\n", "else if a = 1 then x := 1\n", "else x := 2;\n", "", main},
      {"if then else", program, "if a then x else\n", "x := 1;\n", "", main},
      {"while", program, "while a do\n", "x := 1;\n", "", main},
      {"for", program, "for i := 1 to 2 do\n", "x := 1;\n", "", main},
      {"with", program, "with a do\n", "x := 1;\n", "", main},
      {"try finally", program, "try\n", "x := 1;\n", "finally y; end;\n", main},
      {"try except", program, "try\n", "x := 1;\n", "except y; end;\n", main},
      {"on do", program + "try x; except\n", "on e: x do try y; except\n", "z;\n", "end;\n", "end;\n" + main},
      {"repeat", program, "repeat\n", "x := 1;\n", "until a;\n", main},
      {"case", program, "case a of 1:\n", "x := 1;\n", "end;\n", main},
      {"begin if", program, "begin if a then\n", "x;\n", "end;\n", main},
      {"records", types, "record a: \n", "integer;\n", "end;\n", "begin\n" + main},
      {"classes", types, "class a: \n", "integer;\n", "end;\n", "begin\n" + main},
      {"variant records", types + "record case b: integer of 1: (\n", "c: record case d: integer of 1: (\n",
       "e: integer", "); end;\n", "); end;\nbegin\n" + main},
      {"arrays", types, "array[1..2] of \n", "integer;\n", "", "begin\n" + main},
      {"packed arrays", types, "packed array[1..2] of \n", "integer;\n", "", "begin\n" + main},
      {"routines", "program p;\n", "procedure a;\n", "", "begin end;\n", "begin\n" + main},
      {"methods", "unit u;\ninterface\nimplementation\n", "procedure t.a;\n", "", "begin end;\n", "end.\n"},
      {"procedural types", types, "procedure(a: \n", "integer", ");\n", "begin\n" + main, true},
      {"parentheses", program + "x := ", "(", "1", ")", ";\n" + main, true},
  };
  for (const Shape& shape : shapes) {
    for (int depth : {1, 10, 300}) {
      SCOPED_TRACE(std::string(shape.name) + " x " + std::to_string(depth));
      const std::string source =
          shape.before + Repeat(shape.opening, depth) + shape.inner + Repeat(shape.closing, depth) + shape.after;
      const int found = NestingLevelsOf(source), reached = DeepestLevelOfACall(source);
      EXPECT_GE(found, reached);
      if (!shape.flatInTheTree) { EXPECT_LE(found, 3 * reached + 64); }
    }
  }
}

TEST(NestingLevels, ALargeSourceThatNestsLittleNeedsFewLevels) {
  std::string source = "unit u;\ninterface\nprocedure a;\nfunction b(x: integer): integer;\nimplementation\n";
  for (int i = 0; i < 5000; ++i)
    source += "procedure p" + std::to_string(i) + ";\nvar s: string;\nbegin\n  if a then\n    b := (c + d) * e\n"
              "  else begin\n    s := 'begin (if ''';\n    { end end end }\n  end;\nend;\n";
  source += "end.\n";
  EXPECT_LT(NestingLevelsOf(source), 64);
}

TEST(NestingLevels, StopAtTheLimit) {
  EXPECT_EQ(NestingLevelsOf(Repeat("begin ", 2 * kMaxNestingDepth)), kMaxNestingDepth);
}

}  // namespace
}  // namespace engine
