// How types are read: the tree that a source text gives, the token read
// next, and the messages of the text the grammar refuses.

#include <gtest/gtest.h>

#include "engine/constructs/types/type.h"
#include "engine/entry/engine_stack.h"
#include "engine/tree/tree_test_support.h"
#include "engine/tree/termination_sets.h"

namespace engine {
namespace {

using testing::CheckErrors;
using testing::CheckTrees;
using testing::Describe;
using testing::LexerCall;

// Each row gives the source, the termination set, the expected tree and the token read next. The
// last column shows that the type leaves its terminator to the caller: after "TFoo = nil" the "="
// is still delivered. In the subrange rows the upper Expression shows the ";" as well, yet it too
// is read again.
TEST(TypeParse, DecidesOnTheFirstTokenAndTheOneAfterAName) {
  CheckTrees<Type>({
      {"Integer;", kSemicolonSet, "Type(OrdinalType(Integer))", ";"},
      {"TFoo;", kSemicolonSet, "Type(TFoo)", ";"},
      {"TFoo = nil", kEqualSemicolonAbsolute, "Type(TFoo)", "="},
      {"Double;", kSemicolonSet, "Type(Double)", ";"},
      {"Variant;", kSemicolonSet, "Type(Variant)", ";"},
      {"type Integer;", kSemicolonSet, "Type(type Integer)", ";"},
      {"type\n{c} TFoo;", kSemicolonSet, "Type(type \\n {c} TFoo)", ";"},
      {"Classes.TList;", kSemicolonSet, "Type(VariableIdentifier(Classes . TList))", ";"},
      // A dot after a blank ends the qualified name before the dot.
      {"Classes . TList;", kSemicolonSet, "Type(VariableIdentifier(Classes))", "."},
      {"'0'..'9';", kSemicolonSet, "Type(OrdinalType(Expression('0') .. Expression('9' ;')))", ";"},
      {"-5..5;", kSemicolonSet, "Type(OrdinalType(Expression(- 5) .. Expression(5 ;')))", ";"},
      {"Low(T)..High(T);", kSemicolonSet,
       "Type(OrdinalType(Expression(Low ( T )) .. Expression(High ( T ) ;')))", ";"},
      // An ordinal keyword ends the type: the caller meets the "(".
      {"Char(48)..Char(57);", kSemicolonSet, "Type(OrdinalType(Char))", "("},
      {"string;", kSemicolonSet, "Type(StringType(string))", ";"},
      {"string[80];", kSemicolonSet, "Type(StringType(string [ Expression(80) ]))", ";"},
      {"string[Max + 1] end", kEndOrSemicolon, "Type(StringType(string [ Expression(Max + 1) ]))", "end"},
      {"^TNode;", kSemicolonSet, "Type(PointerType(^ TNode))", ";"},
      // Only one token follows "^".
      {"^Classes.TNode;", kSemicolonSet, "Type(PointerType(^ Classes))", "."},
      {"// c\n TFoo;", kSemicolonSet, "Type(// c\n TFoo)", ";"},
      {"\n{c}\nInteger;", kSemicolonSet, "Type(\\n {c} \\n OrdinalType(Integer))", ";"},
  });
}

// A name stays a plain type only if a terminator follows, and becomes a qualified name only if the
// dot follows directly. In "A B; x..y;" the B is neither, so A starts a lower bound. The
// termination set does not apply to that bound, which is why the first ";" lands inside it and
// only the second one ends the type.
TEST(TypeParse, ANameFollowedByAnythingElseIsTakenForASubrange) {
  CheckTrees<Type>({
      // The lower bound runs on to the next "..", wherever that is.
      {"A B; x..y;", kSemicolonSet, "Type(OrdinalType(Expression(A B ; x) .. Expression(y ;')))", ";"},
      // A comment between name and dot: not a qualified name.
      {"Classes {n} .TList..z;", kSemicolonSet,
       "Type(OrdinalType(Expression(Classes {n} . TList) .. Expression(z ;')))", ";"},
  });
}

// The message names the construct that was reading when the text failed, which shows the path
// taken. "TFoo" fails in Type, which needs the token after a name to decide. "A B;" fails in
// Expression, because the choice for a subrange was already made and no ".." follows.
TEST(TypeParse, RefusedText) {
  CheckErrors<Type>({
      {"TFoo", kSemicolonSet, "Parsing Error in <Type>, unexpected end of input."},
      {"TFoo // c\n", kSemicolonSet, "Parsing Error in <Type>, unexpected end of input."},
      {"type", kSemicolonSet, "Parsing Error in <Type>, unexpected end of input."},
      {"A B;", kSemicolonSet, "Parsing Error in <Expression>, unexpected end of input."},
      {"string of", kSemicolonSet, "Parsing Error in <String Type>, unidentifiable token in construct."},
      {"string[80;", kSemicolonSet, "Parsing Error in <Expression>, unexpected end of input."},
      {"string[80 x", kSemicolonSet, "Parsing Error in <Expression>, unexpected end of input."},
      {"string", kSemicolonSet, "Parsing Error in <String Type>, unexpected end of input."},
      {"^", kSemicolonSet, "Parsing Error in <Pointer Type>, unexpected end of input."},
      {"1 + 2 x;", kSemicolonSet, "Parsing Error in <Expression>, unexpected end of input."},
  });
  // Parsed directly, without Type around it, OrdinalType reports a missing second token under its
  // own title; once "b" follows, the bound's Expression is the one that runs out of input.
  CheckErrors<OrdinalType>({
      {"a", kSemicolonSet, "Parsing Error in <Ordinal Type>, unexpected end of input."},
      {"a b", kSemicolonSet, "Parsing Error in <Expression>, unexpected end of input."},
  });
}

// The opening parenthesis alone selects the enumeration; the names go into one IdentifierList
// between the parentheses.
TEST(TypeParse, Enumerations) {
  CheckTrees<Type>({
      {"(Red, Green, Blue);", kSemicolonSet,
       "Type(OrdinalType(( IdentifierList(Red , Green , Blue) )))", ";"},
  });
  // After a name the list refuses "+", "=" and also ";", although ";" is in the termination set:
  // the set does not close an open parenthesis. Only "(a, b", where the text stops, gives the end
  // of input message.
  CheckErrors<Type>({
      // A lower bound that begins with "(" is taken for an enumeration.
      {"(Lo + 1)..Hi;", kSemicolonSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"(a, b", kSemicolonSet, "Parsing Error in <Identifier List>, unexpected end of input."},
      {"(a, b;", kSemicolonSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"(Red = 1, Green);", kSemicolonSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
  });
}

// Each "array[1..2] of " opens another type inside the one before, so the source nests
// kMaxNestingDepth array types around Integer. The limit has to stop the recursion with a message
// before the stack runs out.
TEST(TypeParse, DeepNestingEndsInAParseError) {
  std::string source;
  for (int i = 0; i < kMaxNestingDepth; ++i) source += "array[1..2] of ";
  source += "Integer;";
  std::string message;
  // The parse runs on a stack sized from the source length. Its EngineMessage is caught inside the
  // lambda, so the outer check is about the run itself and the text is examined afterwards.
  ASSERT_EQ(RunOnEngineStack(NestingLevelsFor(source.size()), [&] {
              LexerCall call(source);
              Type type;
              try {
                type.Parse(call.tokens().GetToken(), kSemicolonSet);
              } catch (const EngineMessage& m) {
                message = m.text();
              }
            }),
            "");
  // Also fails if Parse returns normally, since message is set only in the catch.
  EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message;
}

TEST(StringTypeParse, ALengthMustBeClosed) {
  // The length expression ends only at "]"; anything else after it is refused.
  LexerCall call("string[80)]x");
  // Used without Type, so no Type node surrounds the tree. The ")" becomes part of the length
  // expression, the "]" ends it, and the x behind it stays out of the tree.
  StringType s;
  s.Parse(call.tokens().GetToken(), kSemicolonSet);
  EXPECT_EQ(Describe(s), "StringType(string [ Expression(80 )) ])");
}

}  // namespace
}  // namespace engine
