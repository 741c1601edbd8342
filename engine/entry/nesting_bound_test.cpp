// The levels found before the call bound the levels the parse reaches, for
// every way of nesting, and stay near them: a stack sized from them holds
// the tree and is not much larger than it needs.

#include "engine/entry/nesting_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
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
  // InputManager asks for the text in its constructor, so the source has to be in place before the
  // parser is built.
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

// One way of nesting. The source for a depth is before, opening repeated, inner, closing repeated,
// after; at depth 2 the first shape gives begin begin x; end; end; inside the program's own block.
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
  // A shape with an empty closing relies on the semicolon in inner to end all its levels at once.
  // "if then" at depth 10 counts 3 for the program's begin and 10 x 3 for the ifs, and with the 32
  // outermost levels the pass finds 65.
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
      {"variant records of two variants", types + "record case integer of 1: (\n",
       "c: record case integer of 1: (x: integer); 2: (\n", "e: integer", "); end;\n", "); end;\nbegin\n" + main},
      {"end in an inactive branch", program, "begin begin {$IFDEF X} end; {$ELSE} end; {$ENDIF}\n", "x;\n",
       "end;\n", main},
      {"end in a second branch", program, "begin begin {$IFDEF WIN32} end; {$ELSE} end; {$ENDIF}\n", "x;\n",
       "end;\n", main},
      {"until in a second branch", program, "repeat repeat {$IFNDEF X} until a; {$ELSE} until a; {$ENDIF}\n", "x;\n",
       "until a;\n", main},
      {"semicolon in an inactive branch", program, "while a do {$IFDEF X} x; {$ENDIF}\n", "x := 1;\n", "", main},
      {"external as a name", "program p;\n", "procedure a;\nvar external: integer;\n", "", "begin end;\n",
       "begin\n" + main},
      {"forward as a name", "program p;\n", "procedure forward;\nconst forward = 1;\n", "", "begin end;\n",
       "begin\n" + main},
      {"asm labels", program, "begin asm jmp @@end; @@end: end;\n", "x;\n", "end;\n", main},
  };
  for (const Shape& shape : shapes) {
    // The small depths test the fixed part of the estimate, the large one the cost of each level.
    // A cost one too low would be short by 10 at depth 10, which the 32 outermost levels can hide,
    // but by 300 at depth 300.
    for (int depth : {1, 10, 300}) {
      SCOPED_TRACE(std::string(shape.name) + " x " + std::to_string(depth));
      const std::string source =
          shape.before + Repeat(shape.opening, depth) + shape.inner + Repeat(shape.closing, depth) + shape.after;
      const int found = NestingLevelsOf(source), reached = DeepestLevelOfACall(source);
      EXPECT_GE(found, reached);
      // The factor allows for costs set above what the tree takes, the 64 for the fixed levels
      // that dominate a shallow source. Flat shapes are exempt: 300 parentheses count 5 each, so
      // the pass finds 1535 however few levels the tree uses.
      if (!shape.flatInTheTree) { EXPECT_LE(found, 3 * reached + 64); }
    }
  }
}

// Many ways of nesting mixed at random, one inside the other.
TEST(NestingLevels, BoundTheLevelsTheParseReachesForMixedWaysOfNesting) {
  testing_support::Sandbox sandbox;
  // A parse that stopped early would reach few levels and pass the comparison for nothing, so each
  // round also requires that no box was recorded.
  testing_support::BoxRecorder boxes;
  struct Layer {
    const char* opening;
    const char* closing;
  };
  // Each pair must leave the nesting balanced for the parse, which sees one branch of a
  // conditional define. The pass lets neither branch close a begin from before the define, so the
  // layer with two begins counts 6 levels where a plain begin counts 3.
  const Layer statements[] = {
      {"begin\n", "end;\n"},
      {"if a then\n", ""},
      {"while a do\n", ""},
      {"for i := 1 to 2 do\n", ""},
      {"with a do\n", ""},
      {"try\n", "finally y; end;\n"},
      {"try\n", "except y; end;\n"},
      {"repeat\n", "until a;\n"},
      {"case a of 1:\n", "end;\n"},
      {"begin if a then\n", "end;\n"},
      {"begin begin {$IFDEF X} end; {$ELSE} end; {$ENDIF}\n", "end;\n"},
      {"repeat repeat {$IFNDEF X} until a; {$ELSE} until a; {$ENDIF}\n", "until a;\n"},
      {"while a do {$IFDEF X} x; {$ENDIF}\n", ""},
      {"begin asm jmp @@end; @@end: end;\n", "end;\n"},
  };
  // Here forward and external are names, or stand in a branch that didn't open the routine. Taking
  // one for a directive would close the routine at the next semicolon and lose its 4 levels while
  // the body is still to come.
  const Layer routines[] = {
      {"procedure a;\n", "begin end;\n"},
      {"procedure a;\nvar external: integer;\n", "begin end;\n"},
      {"function forward: integer;\nconst forward = 1;\n", "begin end;\n"},
      {"procedure a; {$IFDEF X} forward; {$ENDIF}\n", "begin end;\n"},
  };
  // A record with one variant counts 6 + 4 + 5 = 15 levels for record, case and parenthesis. With
  // two variants, the semicolon after the first drops the 4 of the case, so what nests in the
  // second stands on 11.
  const Layer types[] = {
      {"record a: \n", "end;\n"},
      {"class a: \n", "end;\n"},
      {"record case b: integer of 1: (c: \n", "); end;\n"},
      {"record case integer of 1: (x: integer); 2: (c: \n", "); end;\n"},
      {"array[1..2] of \n", ""},
      {"packed array[1..2] of \n", ""},
  };
  // The fixed seed gives the same sources on every run, so a failing round can be repeated.
  std::uint32_t seed = 4242;
  auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bit of this generator just alternates, so next(2) would too; the shift drops the
    // low bits, which repeat soonest.
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  auto nest = [&](const auto& layers, int depth, const std::string& inner) {
    std::string opening, closing;
    for (int i = 0; i < depth; ++i) {
      const Layer& layer = layers[next(std::size(layers))];
      opening += layer.opening;
      // Closings go in front, so the innermost layer closes first: begin, then repeat, ends with
      // until a; and then end;.
      closing = layer.closing + closing;
    }
    return opening + inner + closing;
  };
  for (int round = 0; round < 60; ++round) {
    // About half the rounds stay within 12 layers, where the fixed levels weigh most; the rest go
    // up to 400.
    const int depth = 1 + static_cast<int>(next(2) == 0 ? next(12) : next(400));
    std::string source;
    switch (round % 3) {
      case 0: source = "program p;\nbegin\n" + nest(statements, depth, "x := 1;\n") + "end.\n"; break;
      case 1:
        // The remainder keeps the routines between 1 and 40 while the statements keep the full
        // depth: 85 gives 6 routines around 85 statement layers.
        source = "program p;\n" +
                 nest(routines, depth % 40 + 1, "procedure z;\nbegin\n" + nest(statements, depth, "x;\n") + "end;\n") +
                 "begin\nend.\n";
        break;
      default:
        source = "program p;\ntype t = " + nest(types, depth, "integer;\n") + "begin\nend.\n";
        break;
    }
    SCOPED_TRACE(source.substr(0, 400));
    EXPECT_GE(NestingLevelsOf(source), DeepestLevelOfACall(source));
    // Each source is one the engine formats.
    ASSERT_TRUE(boxes.texts().empty()) << boxes.texts().front();
  }
}

// A closing word or bracket that matches no open one costs the pass as little
// as any other: its work grows with the source, not with the square of it.
TEST(NestingLevels, ThePassIsLinearInTheSourceWhateverItsBrackets) {
  // No closer here matches an open frame, so the frames pile up and stay. Searching all of them
  // for each stray closer would take 1,000 x 20,000 looks in the smaller run alone.
  const struct {
    const char* name;
    std::string before, opening, closing;
  } cases[] = {
      {"brackets closed by parentheses", "program p;\nbegin\nx := ", "[", ")"},
      {"parentheses closed by brackets", "program p;\nbegin\nx := ", "(", "]"},
      {"blocks closed by until", "program p;\nbegin\n", "begin ", "until "},
      {"repeats closed by end", "program p;\nbegin\n", "repeat ", "end "},
      {"routines closed by end", "program p;\n", "procedure a; ", "end; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Within the nesting limit, so the pass reads the whole source; then
    // many more closers than openers.
    auto steps = [&](int openers) {
      const std::string source = c.before + Repeat(c.opening, openers) + Repeat(c.closing, 20 * openers);
      const NestingPass pass = NestingPassOver(source);
      // At the limit the pass stops reading and the step count would prove nothing. The deepest
      // case, 4,000 parentheses, finds 4,000 x 5 + 3 + 32 = 20,035 levels.
      EXPECT_LT(pass.levels, kMaxNestingDepth);
      // A stray closing parenthesis is one byte and takes 2 steps, one for the word and one for
      // the look at its kind of frame.
      EXPECT_LE(pass.steps, 4 * static_cast<std::int64_t>(source.size())) << source.size() << " bytes";
      return pass.steps;
    };
    const std::int64_t few = steps(1000), many = steps(4000);
    // Four times the source should take about four times the steps; quadratic work would take
    // nearly sixteen times as many.
    EXPECT_LE(many, 5 * few) << few << " steps for 1,000 openers, " << many << " for 4,000";
  }
}

TEST(NestingLevels, ALargeSourceThatNestsLittleNeedsFewLevels) {
  std::string source = "unit u;\ninterface\nprocedure a;\nfunction b(x: integer): integer;\nimplementation\n";
  // Each routine closes all it opens, so 5,000 of them reach no deeper than one: 4 for the
  // routine, 3 for begin, 3 for if and 5 for the parenthesis make 15, and 47 with the outermost
  // levels. The words in the string and in the braces must not count, or the frames would no
  // longer balance.
  for (int i = 0; i < 5000; ++i)
    source += "procedure p" + std::to_string(i) + ";\nvar s: string;\nbegin\n  if a then\n    b := (c + d) * e\n"
              "  else begin\n    s := 'begin (if ''';\n    { end end end }\n  end;\nend;\n";
  source += "end.\n";
  EXPECT_LT(NestingLevelsOf(source), 64);
}

// The scan ends once its total reaches the limit, and the result is cut back to it after the
// outermost levels are added, so the answer is exactly the limit.
TEST(NestingLevels, StopAtTheLimit) {
  EXPECT_EQ(NestingLevelsOf(Repeat("begin ", 2 * kMaxNestingDepth)), kMaxNestingDepth);
}

}  // namespace
}  // namespace engine
