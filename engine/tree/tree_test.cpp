// The construct tree core and the layout helpers, on small trees.

#include <gtest/gtest.h>

#include <functional>

#include "engine/constructs/statements/compound_statement.h"
#include "engine/constructs/statements/statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/engine_stack.h"
#include "engine/entry/output_manager.h"
#include "engine/tree/construct_factory.h"
#include "engine/tree/layout.h"
#include "engine/tree/statement_sequence.h"
#include "engine/tree/termination_sets.h"
#include "engine/tree/tree_test_support.h"

namespace engine {
namespace {

using testing::Describe;
using testing::LexerCall;
using testing::ParseFrom;

// The caller gets a bare pointer and passes it on to a construct with AppendChild; nothing here
// deletes it.
Token* Tok(std::string_view text, TokenKind kind) { return new GeneratedToken(text, kind, kClassFromKind); }

// Gives the text of the EngineMessage that f throws, so a failure can be compared like a value.
// The fixed answer for no throw makes a missing failure show up as a text mismatch, and it also
// serves tests that expect success. Exceptions of other types pass through.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineMessage& m) {
    return m.text();
  }
  return "(no message)";
}

TEST(ConstructName, NamesEveryIdAndRejectsTheRest) {
  EXPECT_STREQ(ConstructName(0), "CON_UNDEFINED");
  EXPECT_STREQ(ConstructName(16), "CON_COMPOUND_STATEMENT");
  EXPECT_STREQ(ConstructName(76), "CON_EXPORTS_ENTRY");
  // Two names end in a blank.
  EXPECT_STREQ(ConstructName(11), "CON_FUNCTION_HEADING ");
  EXPECT_STREQ(ConstructName(12), "CON_ASM_BLOCK ");
  // Covers both ways to be rejected: 8, 9 and 10 are rows without a name, while -1 and the ids
  // from 77 on lie outside the table.
  for (int id : {-1, 8, 9, 10, 77, 99, 100}) EXPECT_STREQ(ConstructName(id), "bad construct id") << id;
}

TEST(ConstructFactory, MakesAConstructForEveryTitledId) {
  for (int id = 0; id <= kLastConstructId; ++id) {
    // The title decides which ids must have a class. This passes over 0, 4 and 5, which have only
    // a name, and the gaps 8 to 10.
    if (!ConstructTitle(id)) continue;
    auto c = CreateConstruct(static_cast<ConstructId>(id));
    // Stops the test on null, since the next line dereferences the construct.
    ASSERT_TRUE(c) << ConstructName(id);
    EXPECT_EQ(c->Id, id) << ConstructName(id);
  }
  // CON_UNDEFINED is inside the table but no family makes it, so the call runs through the three
  // factories and reaches fail.
  EXPECT_EQ(Message([] { CreateConstruct(CON_UNDEFINED); }), "System Error. No construct class for CON_UNDEFINED.");
}

TEST(TerminationSet, HoldsItsKindsOnly) {
  struct Row {
    int set;
    TokenKind kind;
    bool in;
  };
  // Neighbouring sets are told apart by the kind that differs: "else" is in 12 but not in 8,
  // "resourcestring" in 28 but not in 29, "asm" in 25 but not in 38. The last three rows use
  // numbers outside 1 to 44, which must answer false without touching the table.
  for (Row r : {Row{8, kKindEnd, true}, Row{8, kKindSemicolon, true}, Row{8, kKindElse, false},
                Row{12, kKindEnd, true}, Row{12, kKindSemicolon, true}, Row{12, kKindElse, true},
                Row{28, kKindResourcestring, true}, Row{29, kKindResourcestring, false}, Row{29, kKindBegin, true},
                Row{43, kKindExports, true}, Row{43, kKindEnd, false}, Row{25, kKindAsm, true},
                Row{38, kKindAsm, false}, Row{44, kKindComma, true}, Row{0, kKindSemicolon, false},
                Row{45, kKindSemicolon, false}, Row{-1, kKindSemicolon, false}})
    EXPECT_EQ(InTerminationSet(r.kind, r.set), r.in) << "set " << r.set << " kind " << int(r.kind);
}

// a ; X(b ;) c ;  with X a statement.
struct SearchTree {
  // The pointers beside root only remember the nodes so that the searches can be compared by
  // identity.
  Construct root{CON_COMPOUND_STATEMENT};
  Token* a = Tok("a", kKindIdentifier);
  Token* semi1 = Tok(";", kKindSemicolon);
  Construct* inner = new Construct(CON_STATEMENT);
  Token* c = Tok("c", kKindIdentifier);
  Token* semi2 = Tok(";", kKindSemicolon);
  SearchTree() {
    inner->AppendChild(Tok("b", kKindIdentifier));
    inner->AppendChild(Tok(";", kKindSemicolon));
    // The list needs its type spelled out because it mixes Token and Construct pointers, from
    // which no common element type would be deduced.
    for (Node* n : std::initializer_list<Node*>{a, semi1, inner, c, semi2}) root.AppendChild(n);
  }
};

TEST(ChildSearch, FindsAmongDirectChildrenOnly) {
  LexerCall call("");
  SearchTree t;
  EXPECT_EQ(t.root.FirstToken(), t.a);
  EXPECT_EQ(t.root.FindToken(kKindSemicolon), t.semi1);
  EXPECT_EQ(t.root.FindTokenPredecessor(kKindSemicolon), t.a);
  EXPECT_EQ(t.root.FindTokenPredecessor(kKindIdentifier), nullptr);  // the first child itself
  EXPECT_EQ(t.root.FindConstruct(CON_STATEMENT), t.inner);
  EXPECT_EQ(t.root.FindConstruct(CON_EXPRESSION), nullptr);
  // The search starts at X but doesn't look inside it, so the ";" after b is passed over and the
  // one after c is found.
  EXPECT_EQ(Construct::FindTokenFrom(t.inner, kKindSemicolon), t.semi2);
  EXPECT_EQ(Construct::FindTokenPredecessorFrom(t.inner, kKindSemicolon), t.c);
  EXPECT_EQ(Construct::FindConstructFrom(t.a, CON_STATEMENT), t.inner);
  EXPECT_EQ(Construct::FindConstructPredecessorFrom(t.a, CON_STATEMENT), t.semi1);
  // A predecessor is looked for only from the start node on: X is the start here, so semi1 before
  // it doesn't count.
  EXPECT_EQ(Construct::FindConstructPredecessorFrom(t.inner, CON_STATEMENT), nullptr);
  // The construct ends the search even though a ";" follows it.
  EXPECT_EQ(Construct::FindTokenBefore(t.c, kKindSemicolon, CON_STATEMENT), t.semi2);
  // The start node is itself the construct that ends the search, so nothing is found although
  // semi2 comes later.
  EXPECT_EQ(Construct::FindTokenBefore(t.inner, kKindSemicolon, CON_STATEMENT), nullptr);
  // The start node is tested too: a is an identifier and is its own answer.
  EXPECT_EQ(Construct::FindTokenBefore(t.a, kKindIdentifier, CON_STATEMENT), t.a);
}

// Records the context id it sees; id 45 leaves the context alone.
class Probe final : public Construct {
 public:
  // The token is needed to make the probe non-empty, as the walk passes over constructs without
  // children and would not call Manipulate.
  Probe() : Construct(CON_STATEMENT) { AppendChild(Tok("p", kKindIdentifier)); }
  void Manipulate() override {
    ++calls;
    seen = ContextConstructId();
  }
  int calls = 0;
  // Starts at -1 because 0 is what the context reads outside the walk; a probe that was not
  // visited can't be mistaken for one that saw no context.
  std::int16_t seen = -1;
};

TEST(Walk, SkipsEmptyConstructsAndKeepsTheContextOfTheNearestOtherConstruct) {
  LexerCall call("");
  // Starts from a known context, so that the values checked below come from this walk alone.
  ResetConstructState();
  class Spy final : public Construct {
   public:
    // Gets no children, which is the very condition under which its Manipulate must not be called.
    Spy() : Construct(CON_EXPRESSION) {}
    void Manipulate() override { ++calls; }
    int calls = 0;
  };
  Construct holder(CON_IF_STATEMENT);
  auto* empty = new Spy;
  holder.AppendChild(empty);
  auto* statement = new Construct(CON_STATEMENT);
  auto* compound = new Construct(CON_COMPOUND_STATEMENT);
  auto* probe = new Probe;
  compound->AppendChild(probe);
  statement->AppendChild(compound);
  holder.AppendChild(statement);
  holder.ManipulateInContext();
  EXPECT_EQ(empty->calls, 0);
  EXPECT_EQ(probe->calls, 1);
  // The compound statement and the statement stand nearer to the probe than the if statement does,
  // yet neither may replace the context it sees.
  EXPECT_EQ(probe->seen, CON_IF_STATEMENT);
  // The context must be back at 0 after the outermost construct, or it would carry over into the
  // next walk.
  EXPECT_EQ(ContextConstructId(), 0);
}

TEST(Parse, AFailingSubConstructStaysAChildAndDiesWithItsParent) {
  // The parenthesis before 2 is never closed, so the ";" and the "end" after it are taken as part
  // of the expression and the input runs out there.
  LexerCall call("begin x := 1; y := (2; end");
  CompoundStatement compound;
  EXPECT_EQ(Message([&] { compound.Parse(call.tokens().GetToken(), kNoSet); }),
            "Parsing Error in <Expression>, unexpected end of input.");
  // The tree is described after the exception: the unfinished expression still hangs under its
  // assignment, with the tokens it had read. The first expression shows the normal case, where the
  // ";" that ended it was given back for the block to read.
  EXPECT_EQ(Describe(compound),
            "CompoundStatement(begin Statement(AssignmentStatement(x := Expression(1 ;'))) ~; "
            "Statement(AssignmentStatement(y := Expression(( 2 ; end))))");
  // The cast on the next line needs a last child that exists and is a construct, so the test stops
  // here otherwise.
  ASSERT_TRUE(compound.LastChild && !compound.LastChild->IsToken());
  EXPECT_EQ(static_cast<Construct*>(compound.LastChild)->Id, CON_STATEMENT);
}

TEST(Parse, NestingIsLimitedBeforeTheStackIs) {
  // The blocks are opened first and closed afterwards, so depth is the number of blocks inside one
  // another, the outer one included.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "begin ";
    for (int i = 0; i < depth; ++i) s += "end; ";
    return s;
  };
  // Every level below the outer block is a statement and a block. The
  // deepest tree the limit admits is parsed, written and destroyed on the
  // stack an engine call over its source gets.
  const int fits = kMaxNestingDepth / 2;
  const std::string deepest = nested(fits);
  std::string written;
  // An empty answer means that the function ran to its end on the new stack. Results leave it
  // through variables captured by reference.
  ASSERT_EQ(RunOnEngineStack(NestingLevelsFor(deepest.size()), [&] {
              LexerCall call(deepest);
              ResetConstructState();
              // Declared after call, so the tree is destroyed before the lexer call it was parsed
              // from, and still on the engine stack.
              auto c = ParseFrom<CompoundStatement>(call, kNoSet);
              c->ManipulateInContext();
              written = call.Written();
            }),
            "");
  EXPECT_NE(written.find("end;"), std::string::npos);
  std::string message;
  // Two blocks more than fit add four levels, which is enough to pass the limit.
  const std::string deeper = nested(fits + 2);
  ASSERT_EQ(RunOnEngineStack(NestingLevelsFor(deeper.size()), [&] {
              LexerCall call(deeper);
              ResetConstructState();
              CompoundStatement deep;
              // The exception is caught inside the function that runs on the engine stack, so only
              // its text crosses back.
              message = Message([&] { deep.Parse(call.tokens().GetToken(), kNoSet); });
            }),
            "");
  EXPECT_EQ(message, "Parsing Error in <Statement>, constructs nested too deeply.");
}

TEST(Parse, ATreeDeeperThanItsStackWasSizedForIsRefused) {
  // A call sized for eleven levels: five nested blocks and the empty
  // statement in the last take all eleven.
  auto parse = [](const std::string& source) {
    LexerCall call(source);
    ResetConstructState();
    CompoundStatement block;
    return Message([&] { block.Parse(call.tokens().GetToken(), kNoSet); });
  };
  // Levels are counted below the outer block: a nested block's statement takes an odd level and
  // the block itself the next even one.
  SetNestingLimit(11);
  // Six blocks are the outer one and five nested ones, which take 5 * 2 = 10 levels; the empty
  // statement in the innermost takes the eleventh.
  std::string fits = parse("begin begin begin begin begin begin end end end end end end");
  // The seventh block would stand on level 12, an even one, which is why the message names the
  // compound statement and not the statement.
  std::string deeper = parse("begin begin begin begin begin begin begin end end end end end end end");
  // The limit outlives this test, so it is put back before the results are looked at.
  SetNestingLimit(kMaxNestingDepth);
  EXPECT_EQ(fits, "(no message)");
  EXPECT_EQ(deeper, "Parsing Error in <Compound Statement>, constructs nested too deeply.");
}

// A stack smaller than the source could want: past its levels the parse
// goes on, so that a tree past the limit itself is told from one that only
// this stack cannot hold.
TEST(Parse, PastItsStackATreeIsRefusedForTheStackOrForTheLimit) {
  struct Case {
    int stackLevels;
    int blocks;  // two levels each
    bool forTheStack;
  };
  // In the first case 3000 blocks need 2 * 2999 + 1 = 5999 levels, more than the 2000 the stack is
  // made for but still within the general limit. In the second the number of blocks is derived
  // from the limit itself, so the tree is refused whatever the stack holds.
  for (const Case& c : {Case{2000, 3000, true}, Case{40000, kMaxNestingDepth / 2 + 1, false}}) {
    std::string source;
    for (int i = 0; i < c.blocks; ++i) source += "begin ";
    for (int i = 0; i < c.blocks; ++i) source += "end; ";
    std::string message;
    bool forTheStack = false;
    ASSERT_EQ(RunOnEngineStack(c.stackLevels, [&] {
                LexerCall call(source);
                ResetConstructState();
                CompoundStatement block;
                message = Message([&] { block.Parse(call.tokens().GetToken(), kNoSet); });
                forTheStack = NestingRefusedForTheStack();
              }),
              "");
    // Only the end of the message is compared, because the construct it names depends on the level
    // at which the parse gave up.
    EXPECT_NE(message.find("constructs nested too deeply."), std::string::npos) << c.blocks << ": " << message;
    EXPECT_EQ(forTheStack, c.forTheStack) << c.blocks;
  }
}

// ---- layout helpers ----

struct ListCase {
  const char* source;  // parsed into one statement list: begin <source> end
  // Written as Describe shows a tree: \n is a newline of the source, \n+ a generated one. A line
  // comment carries its own newline in its text.
  std::string expected;
};

TEST(AddNewLineIfNecessary, AddsABreakUnlessTheTextBeforeAlreadyEndsALine) {
  // The break goes after the node just before end.
  for (const ListCase& c : {
           // In the first four cases the node before "end" is the statement, so its last token
           // decides. A newline, a line comment and a comment over two lines end the line; { c }
           // stays within it and gets a break.
           ListCase{"begin x\nend", "CompoundStatement(begin Statement(x \\n) end)"},
           ListCase{"begin x // c\nend", "CompoundStatement(begin Statement(x // c\n) end)"},
           ListCase{"begin x { a\nb }end", "CompoundStatement(begin Statement(x { a\nb }) end)"},
           ListCase{"begin x { c }end", "CompoundStatement(begin Statement(x { c }) \\n+ end)"},
           ListCase{"begin x; end", "CompoundStatement(begin Statement(x) ; \\n+ end)"},
           // An empty statement writes nothing: the tokens before it decide.
           ListCase{"begin\nend", "CompoundStatement(begin \\n Statement() end)"},
           ListCase{"begin end", "CompoundStatement(begin Statement() \\n+ end)"},
           ListCase{"begin x;\n;end", "CompoundStatement(begin Statement(x) ; \\n Statement() ; \\n+ end)"},
       }) {
    LexerCall call(c.source);
    auto compound = ParseFrom<CompoundStatement>(call, kNoSet);
    // The parent matters for the empty statements. In "begin\nend" the node before "end" writes
    // nothing, and only the search back through the block's children finds the newline; without it
    // a second break would be added.
    AddNewLineIfNecessary(compound->FindTokenPredecessor(kKindEnd), compound.get());
    EXPECT_EQ(Describe(*compound), c.expected) << c.source;
  }
  EXPECT_EQ(Message([] { AddNewLineIfNecessary(nullptr); }), "Add New Line If Necessary - received null object");
}

TEST(AddNewLineAfterThisIfNecessary, AddsABreakUnlessOneFollows) {
  LexerCall call("begin x\n; y ; z end");
  auto compound = ParseFrom<CompoundStatement>(call, kNoSet);
  Node* x = compound->FirstChild->Next;
  // The token is passed, not the statement around it, because the newline is its neighbour inside
  // the statement. After the statement itself comes ";", which would call for a break.
  AddNewLineAfterThisIfNecessary(static_cast<Construct*>(x)->FirstChild);  // followed by a newline
  Node* y = x->Next->Next;
  AddNewLineAfterThisIfNecessary(y);  // followed by ";"
  AddNewLineAfterThisIfNecessary(compound->LastChild);  // nothing follows
  EXPECT_EQ(Describe(*compound), "CompoundStatement(begin Statement(x \\n) ; Statement(y) \\n+ ; Statement(z) end)");
  EXPECT_EQ(Message([] { AddNewLineAfterThisIfNecessary(nullptr); }),
            "Add New Line After This If Necessary - received null object");
}

TEST(AddNewLine, GeneratedBreaksFollowTheSourceConvention) {
  // The one newline in the source is \r\n, and the generated break has to take the same form.
  LexerCall call("begin x\r\n; y end");
  auto compound = ParseFrom<CompoundStatement>(call, kNoSet);
  // No parent is needed, since the statement before "end" writes y and so answers for itself.
  AddNewLineIfNecessary(compound->FindTokenPredecessor(kKindEnd));
  // The same search now finds the new break, which stands between the statement and "end"; this is
  // also what makes the cast to Token valid.
  auto* inserted = static_cast<Token*>(compound->FindTokenPredecessor(kKindEnd));
  EXPECT_EQ(inserted->Text(), "\r\n");
}

TEST(RebaseContinuationLines, KeepsTheIndentationRelativeToTheBase) {
  LexerCall call("    x := a +\n        b +\n  c;");
  auto statement = ParseFrom<Statement>(call, kEndOrSemicolon);
  auto& assignment = *static_cast<Construct*>(statement->FirstChild);
  // The base x begins its line, so its indentation of 4 is what the continuation lines are
  // measured from: b has 8 blanks and gets 8 - 4 = 4, c has 2 and gets 2 - 4 = -2.
  assignment.RebaseContinuationLines(assignment.FirstToken());
  delete call.tokens().GetToken();  // the ";" given back
  auto& expression = *static_cast<Construct*>(assignment.LastChild);
  std::vector<int> pre;
  // The expression holds only tokens, so the cast needs no test. Tokens that don't begin a line
  // keep the -1 they had.
  for (Node* n = expression.FirstChild; n; n = n->Next) pre.push_back(static_cast<Token*>(n)->PreSpaces);
  // a + \n b + \n c ;'
  EXPECT_EQ(pre, (std::vector<int>{-1, -1, -1, 4, -1, -1, -2, -1}));
}

TEST(LastLineWidth, CountsTheTextAfterTheLastLineBreak) {
  LexerCall call("");
  Construct c(CON_EXPRESSION);
  EXPECT_EQ(c.LastLineWidth(), 0);
  c.AppendChild(Tok("abc", kKindIdentifier));
  EXPECT_EQ(c.LastLineWidth(), 3);
  Token* spaced = Tok("de", kKindIdentifier);
  spaced->PreSpaces = 2;
  c.AppendChild(spaced);
  // The second token counts with its pre-spaces: 3 + 2 + 2 = 7.
  EXPECT_EQ(c.LastLineWidth(), 7);
  c.AppendChild(Tok("\n", kKindNewline));
  EXPECT_EQ(c.LastLineWidth(), 0);
  c.AppendChild(Tok("fg", kKindIdentifier));
  // Only what follows the break counts, and the unset pre-spaces of the new token add nothing.
  EXPECT_EQ(c.LastLineWidth(), 2);
}

TEST(LineUpGroup, PadsToTheWidestLeftSideWithinTheMaximum) {
  struct Row {
    std::int16_t max;
    std::vector<int> pads;
  };
  // The left sides are 1, 5 and 3 wide. With a maximum of 50 the column is 5 and the paddings are
  // 4, 0 and 2. With 3 the column is capped at 3: a gets 2, ccc fits exactly, and bbbbb is wider
  // than the column and gets 0, not a negative number.
  for (Row r : {Row{50, {4, 0, 2}}, Row{3, {2, 0, 0}}, Row{0, {0, 0, 0}}}) {
    // Parsed anew for each row, because lining up changes the tokens in the tree.
    LexerCall call("begin a := 1; bbbbb := 2; ccc := 3 end");
    auto compound = ParseFrom<CompoundStatement>(call, kNoSet);
    // Starts at the first statement after "begin". The count of 3 is of constructs; the semicolons
    // between them are passed over.
    compound->LineUpGroup(compound->FirstChild->Next, 3, r.max);
    std::vector<int> pads;
    for (Node* n = compound->FirstChild; n; n = n->Next)
      if (!n->IsToken()) pads.push_back(static_cast<AssignmentStatement*>(static_cast<Construct*>(n)->FirstChild)->AssignToken()->PreSpaces);
    EXPECT_EQ(pads, r.pads) << r.max;
  }
}

}  // namespace
}  // namespace engine
