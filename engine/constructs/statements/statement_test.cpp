// How statements, expressions and names are read: the tree that a source
// text gives.

#include <gtest/gtest.h>

#include "engine/constructs/statements/compound_statement.h"
#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/statement.h"
#include "engine/entry/engine_error.h"
#include "engine/tree/termination_sets.h"
#include "engine/tree/tree_test_support.h"

namespace engine {
namespace {

using testing::CheckTrees;
using testing::Describe;
using testing::LexerCall;
using testing::ParseFrom;


// Each row holds the source, the termination set, the expected tree and the token that must come
// next afterwards. The mark in ;' stands for a copy of the semicolon: the expression keeps the
// copy while the real ";" is still delivered. A colon makes a label only as the first code token
// after the name, so the comment before ":" in the L1 row does no harm, while the colon in
// Writeln(x : 5) is the third token looked at and stays plain text. In the "p" row the newlines
// and the comment before else are redelivered into the statement.
TEST(StatementParse, TellsLabelsAssignmentsAndPlainStatementsApart) {
  CheckTrees<Statement>({
      {"x := 1;", kEndOrSemicolon, "Statement(AssignmentStatement(x := Expression(1 ;')))", ";"},
      {"p(a, b);", kEndOrSemicolon, "Statement(p ( a , b ))", ";"},
      {"L1: x := 1;", kEndOrSemicolon, "Statement(L1 : AssignmentStatement(x := Expression(1 ;')))", ";"},
      {"L1 // c\n: begin end;", kEndOrSemicolon, "Statement(L1 // c\n : CompoundStatement(begin Statement() end))", ";"},
      // After a label a second label is not recognised.
      {"L1: L2: x := 1;", kEndOrSemicolon, "Statement(L1 : AssignmentStatement(L2 : x := Expression(1 ;')))", ";"},
      {"end", kEndOrSemicolon, "Statement()", "end"},
      {"a[i] := b end", kEndOrSemicolon, "Statement(AssignmentStatement(a [ i ] := Expression(b)))", "end"},
      {"Writeln(x : 5);", kEndOrSemicolon, "Statement(Writeln ( x : 5 ))", ";"},
      {"f(g).h := 1;", kEndOrSemicolon, "Statement(AssignmentStatement(f ( g ) . h := Expression(1 ;')))", ";"},
      {"x := // why\n  1;", kEndOrSemicolon, "Statement(AssignmentStatement(x := // why\n Expression(1 ;')))", ";"},
      {"p\n{ c }\nelse", kEndSemicolonElse, "Statement(p \\n { c } \\n)", "else"},
      {"goto L1;", kEndOrSemicolon, "Statement(GotoStatement(goto L1))", ";"},
      {"goto\n{ c } L1 x", kEndOrSemicolon, "Statement(GotoStatement(goto \\n { c } L1))", "x"},
      {"begin ; end;", kEndOrSemicolon, "Statement(CompoundStatement(begin Statement() ; end))", ";"},
  });
}

TEST(StatementParse, FailuresKeepEveryDeliveredTokenInTheTree) {
  struct Row {
    const char* source;
    const char* message;
  };
  // The name in angle brackets is that of the construct reading when the tokens run out or do not
  // fit. In "x := (1;" the semicolon stands inside an open bracket, so it does not end the
  // expression and the input runs out there. In the last row goto is complete after L, and the
  // compound statement then rejects y.
  for (Row r : {Row{"p(1)", "Parsing Error in <Statement>, unexpected end of input."},
                Row{"x :=", "Parsing Error in <Assignment Statement>, unexpected end of input."},
                Row{"x := (1;", "Parsing Error in <Expression>, unexpected end of input."},
                Row{"goto", "Parsing Error in <String Type>, unexpected end of input."},
                Row{"begin goto L y", "Parsing Error in <Compound Statement>, semicolon or END expected but not found."}}) {
    LexerCall call(r.source);
    Statement s;
    try {
      // Parse expects its first token to be fetched already, so the test takes it from the
      // tokenizer first.
      s.Parse(call.tokens().GetToken(), kEndOrSemicolon);
      // Without this line a Parse that returns normally would pass unnoticed, as the message is
      // compared only in the handler.
      ADD_FAILURE() << r.source;
    } catch (const EngineMessage& m) {
      EXPECT_EQ(m.text(), r.message);
    }
    // Every token delivered went into the tree (the sanitizers see a leak
    // otherwise); tokens only looked at stay with the tokenizer.
  }
}

TEST(StatementParse, AStructuredStatementIsTheConstructOfItsKeyword) {
  // The input ends after the keyword, so the construct fails; it stays the
  // statement's only child.
  struct Row {
    const char* source;
    ConstructId started;
  };
  for (Row r : {Row{"goto", CON_GOTO_STATEMENT}, Row{"begin", CON_COMPOUND_STATEMENT}, Row{"if", CON_IF_STATEMENT},
                Row{"case", CON_CASE_STATEMENT}, Row{"repeat", CON_REPEAT_STATEMENT},
                Row{"while", CON_WHILE_STATEMENT}, Row{"for", CON_FOR_STATEMENT}, Row{"with", CON_WITH_STATEMENT},
                Row{"try", CON_TRY_STATEMENT}, Row{"asm", CON_ASM_BLOCK}}) {
    LexerCall call(r.source);
    Statement s;
    EXPECT_THROW(s.Parse(call.tokens().GetToken(), kEndOrSemicolon), EngineMessage) << r.source;
    // This has to be an ASSERT: the next check casts and dereferences FirstChild, so the test must
    // stop when it is null or a token.
    ASSERT_TRUE(s.FirstChild && !s.FirstChild->IsToken()) << r.source;
    EXPECT_EQ(static_cast<Construct*>(s.FirstChild)->Id, r.started) << r.source;
    EXPECT_EQ(s.FirstChild, s.LastChild) << r.source;
  }
}

// A ";" directly before end gets no empty statement after it, so "begin ; end" holds one
// Statement, not two. The newline after begin belongs to the compound statement, but the one after
// x goes into Statement(x), whose look-ahead ran up to end.
TEST(CompoundParse, EmptyStatementsStandWhereTheGrammarPutsThem) {
  CheckTrees<CompoundStatement>({
      {"begin end x", kNoSet, "CompoundStatement(begin Statement() end)", "x"},
      {"begin ; end", kNoSet, "CompoundStatement(begin Statement() ; end)", ""},
      {"begin x; end", kNoSet, "CompoundStatement(begin Statement(x) ; end)", ""},
      {"begin\n x\n end", kNoSet, "CompoundStatement(begin \\n Statement(x \\n) end)", ""},
      {"begin x := 1 end", kNoSet, "CompoundStatement(begin Statement(AssignmentStatement(x := Expression(1))) end)", ""},
  });
}

// Only a closing ";" leaves a copy in the expression; a colon, a comma or end is left for the
// caller without a trace. A ";" or "," inside brackets is an ordinary token, as in "(a; b) ;",
// where just the last semicolon is the copy.
TEST(ExpressionParse, EndsAtTheSetOutsideBrackets) {
  CheckTrees<Expression>({
      {"f(a, b) : x", kCommaOrColon, "Expression(f ( a , b ))", ":"},
      {"a[1, 2], b", kCommaOrColon, "Expression(a [ 1 , 2 ])", ","},
      {"a + b;", kEndOrSemicolon, "Expression(a + b ;')", ";"},
      {"a + b end", kEndOrSemicolon, "Expression(a + b)", "end"},
      {"; x", kEndOrSemicolon, "Expression(;')", ";"},
      // An unbalanced closing bracket is taken like any token.
      {"a) ]; x", kEndOrSemicolon, "Expression(a ) ] ;')", ";"},
      {"(a; b) ;", kEndOrSemicolon, "Expression(( a ; b ) ;')", ";"},
      {"a // c\n;", kEndOrSemicolon, "Expression(a // c\n ;')", ";"},
  });
}

// A dot is taken only together with a name that touches it. In "a.b. c" the second dot is followed
// by a blank, so the name ends at b and that dot is the next token.
TEST(VariableIdentifierParse, TakesADottedNameWrittenWithoutBlanks) {
  CheckTrees<VariableIdentifier>({
      {"SysUtils.Exception;", kNoSet, "VariableIdentifier(SysUtils . Exception)", ";"},
      {"a.b.c ;", kNoSet, "VariableIdentifier(a . b . c)", ";"},
      {"Name .x", kNoSet, "VariableIdentifier(Name)", "."},
      {"a.b. c", kNoSet, "VariableIdentifier(a . b)", "."},
      {"a.\nb", kNoSet, "VariableIdentifier(a)", "."},
      {"a.", kNoSet, "VariableIdentifier(a)", "."},
      {"a{c}.b", kNoSet, "VariableIdentifier(a)", "{c}"},
  });
  // A name needs some token after it to show where it ends: "a." succeeds and leaves the dot,
  // while "Name" at the end of the input fails.
  LexerCall call("Name");
  VariableIdentifier v;
  EXPECT_THROW(v.Parse(call.tokens().GetToken(), kNoSet), EngineMessage);
}

}  // namespace
}  // namespace engine
