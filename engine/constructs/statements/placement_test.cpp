// Placement and indentation of a statement part: the single statement or the
// begin ... end that follows then, else, do or a case label's colon. A small
// stand-in plays the structured statement as those call in: it places its
// part, writes its children in its own context and then asks for the break
// after end.

#include <gtest/gtest.h>

#include <map>

#include "engine/constructs/statements/statement.h"
#include "engine/entry/output_manager.h"
#include "engine/tree/termination_sets.h"
#include "engine/tree/tree_test_support.h"

namespace engine {
namespace {

using settings::Group;
using testing::LexerCall;

// keyword, newline and comment tokens, one statement and the ";" after it,
// as a statement list holds it.
class PartHolder final : public Construct {
 public:
  // The id may also be one of the else-part contexts, which are not construct ids of their own;
  // the cast lets the holder bear them, as IfStatement does while it places its else part.
  explicit PartHolder(std::int16_t id) : Construct(static_cast<ConstructId>(id)) {}
  // The first token is taken as the keyword unchecked, so the rows for CON_CASE can open with
  // "then": the id alone decides which group applies.
  void Parse(Token* first, int) override {
    AppendChild(first);
    for (;;) {
      Token* t = NextToken("Part Holder");
      if (!IsNewlineOrComment(*t)) {
        // The first token that is neither newline nor comment starts the statement, even a ";",
        // which gives the empty part one of the rows tests.
        ParseChild<Statement>(t, kEndOrSemicolon);
        t = NextToken("Part Holder");
        if (t->Kind == kKindSemicolon)
          AppendChild(t);
        else
          tokenizer().GiveBack();
        // A token other than ";" is left in the tokenizer, so Format still writes it with the rest
        // of the source.
        return;
      }
      // Newlines and comments before the statement become children between keyword and part, where
      // the placement has to find them.
      AppendChild(t);
    }
  }
  // Keeps the order the structured statements use: place the part while the tree is still
  // unwritten, write the children, then ask for the break after end. Parse returns only after it
  // has added a statement, so the search for one succeeds.
  void Manipulate() override {
    auto& keyword = *static_cast<Token*>(FirstChild);
    auto& part = *static_cast<Statement*>(FindConstruct(CON_STATEMENT));
    part.PlaceStatementPart(*this, keyword);
    EmitChildren();
    part.BreakAfterEnd(*this);
  }
};

// One row of the table: a source text, the settings it is formatted with and the text it must
// give. Members not named in the row keep the values the options start with.
struct PartCase {
  const char* name;
  std::int16_t context;
  std::map<settings::GroupMember, std::int16_t> members;  // of the context's group
  std::string source;
  std::string expected;
  std::int16_t level = 0;  // indent level the holder is written at
};

// Must name the same group that the layout looks up for the context, or a row's settings would go
// to a group its part does not use. CON_CASE is reached through the default.
Group GroupOf(std::int16_t context) {
  switch (context) {
    case CON_IF_STATEMENT: return Group::If;
    case kIfElsePartContext: return Group::Else;
    case CON_WHILE_STATEMENT: return Group::While;
    case CON_FOR_STATEMENT: return Group::For;
    case CON_WITH_STATEMENT: return Group::With;
    case kCaseElsePartContext: return Group::CaseElse;
    default: return Group::CaseConstants;
  }
}

// Formats one source from a fresh start and returns all the text written. The LexerCall comes
// first because options, tokens and output are reached through it, and the group and indent level
// are set before anything is parsed or written.
std::string Format(const PartCase& c, const std::string& source) {
  LexerCall call(source);
  ResetConstructState();
  IndentGroup group = call.options().group(GroupOf(c.context));
  // The changes are made to a copy of the group, which takes effect only when setGroup puts it
  // back.
  for (auto [member, value] : c.members) group[member] = value;
  call.options().setGroup(GroupOf(c.context), group);
  call.out().IndentLevel = c.level;
  PartHolder holder(c.context);
  holder.Parse(call.tokens().GetToken(), kNoSet);
  holder.ManipulateInContext();
  // The holder stops after the statement and its ";". What follows, such as the "// c" behind
  // "end;", is written here, and this is where a break requested after end shows.
  testing::WriteRest(call);
  return call.Written();
}

using settings::BeginKeyword, settings::BeginOption, settings::Block, settings::EndKeyword, settings::EndOption,
    settings::SingleLine, settings::SingleLineOption;

// An indent step is three spaces in the expected texts. SingleLine counts steps from the holder's
// level: 2 at level 0 gives six spaces, and -1 at level 1 gives none. SingleLineOption 1 puts the
// statement on its own line and 2 joins it to the keyword's. BeginOption 1 starts a line with
// begin, 2 moves it to the keyword's line and 3 leaves it alone on its line; EndOption 1 and 2 do
// the same for a new line and for end alone.
const PartCase kCases[] = {
    // ---- a single statement ----
    {"joined to the keyword's line", CON_IF_STATEMENT, {{SingleLineOption, 2}}, "then\n  p;\n", "then p;\n"},
    {"left alone, one step deeper on its own line", CON_IF_STATEMENT, {}, "then\np;\n", "then\n   p;\n"},
    {"left alone on the keyword's line", CON_WHILE_STATEMENT, {}, "do  p;\n", "do  p;\n"},
    {"SingleLine -1 is one step less deep", CON_IF_STATEMENT, {{SingleLine, -1}}, "then\np;\n", "then\np;\n", 1},
    {"SingleLine 2", CON_FOR_STATEMENT, {{SingleLine, 2}}, "do\nx := 1 +\n2;\n", "do\n      x := 1 +\n      2;\n"},
    {"moved to its own line", CON_WITH_STATEMENT, {{SingleLineOption, 1}}, "do p;\n", "do\n   p;\n"},
    {"already on its own line after a comment", CON_WITH_STATEMENT, {{SingleLineOption, 1}}, "do // c\n  p;\n",
     "do // c\n   p;\n"},
    // A comment between keyword and statement moves behind the statement:
    // after an assignment's ";", before a plain statement's. A line comment
    // cannot stand before code: the statement stays on its line.
    {"a line comment keeps the statement on its line", CON_WHILE_STATEMENT, {{SingleLineOption, 2}},
     "do // c\nx := 1;\n", "do // c\n   x := 1;\n"},
    {"a comment moves behind a plain statement", CON_IF_STATEMENT, {{SingleLineOption, 2}}, "then { c }\n  p;\n",
     "then p { c };\n"},
    {"a comment moves behind an assignment", CON_IF_STATEMENT, {{SingleLineOption, 2}}, "then\n{ c }\n  x := 1;\n",
     "then x := 1; { c }\n"},
    {"a directive between keyword and statement keeps them apart", CON_IF_STATEMENT, {{SingleLineOption, 2}},
     "then\n{$R+}\np;\n", "then\n{$R+}\n   p;\n"},
    {"the else part uses the else group", kIfElsePartContext, {{SingleLineOption, 2}}, "else\np;\n", "else p;\n"},
    {"case parts are never moved", CON_CASE, {{SingleLineOption, 2}}, "then\np;\n", "then\n   p;\n"},
    {"a case else part is never moved", kCaseElsePartContext, {{SingleLineOption, 2}}, "else\np;\n", "else\n   p;\n"},
    {"an empty part is left alone", CON_IF_STATEMENT, {{SingleLineOption, 2}}, "then\n;\n", "then\n;\n"},
    {"a labelled statement is one statement", CON_IF_STATEMENT, {{SingleLineOption, 2}}, "then\nL1: p;\n",
     "then L1: p;\n"},

    // ---- begin and end ----
    {"begin moved to the keyword's line", CON_IF_STATEMENT, {{BeginOption, 2}},
     "then\nbegin\nx := 1;\nend;\n", "then begin\n   x := 1;\nend;\n"},
    {"begin moved past a line comment", CON_IF_STATEMENT, {{BeginOption, 2}},
     "then // c\nbegin\nx := 1;\nend;\n", "then begin // c\n   x := 1;\nend;\n"},
    {"begin is not moved past a directive", CON_IF_STATEMENT, {{BeginOption, 2}},
     "then\n{$IFDEF X} { off } {$ENDIF}\nbegin\nx := 1;\nend;\n",
     "then\n{$IFDEF X} { off } {$ENDIF}\nbegin\n   x := 1;\nend;\n"},
    {"begin starts a new line", CON_WHILE_STATEMENT, {{BeginOption, 1}}, "do begin\nx := 1;\nend;\n",
     "do\nbegin\n   x := 1;\nend;\n"},
    {"begin alone on its line", CON_WHILE_STATEMENT, {{BeginOption, 3}}, "do begin // c\nx := 1;\nend;\n",
     "do\nbegin\n   // c\n   x := 1;\nend;\n"},
    {"begin already alone on its line", CON_WHILE_STATEMENT, {{BeginOption, 3}}, "do\nbegin\nx := 1;\nend;\n",
     "do\nbegin\n   x := 1;\nend;\n"},
    {"end starts a new line", CON_IF_STATEMENT, {{EndOption, 1}}, "then begin\nx := 1; end;\n",
     "then begin\n   x := 1;\nend;\n"},
    {"end after a statement that ends in a comment", CON_IF_STATEMENT, {{EndOption, 1}},
     "then begin\nx := 1 // c\nend;\n", "then begin\n   x := 1 // c\nend;\n"},
    {"end alone on its line breaks after the semicolon", CON_FOR_STATEMENT, {{EndOption, 2}},
     "do begin\nx := 1;\nend; // c\n", "do begin\n   x := 1;\nend;\n// c\n"},
    {"the then group's indents", CON_IF_STATEMENT, {{BeginKeyword, 1}, {Block, 2}, {EndKeyword, 1}},
     "then\nbegin\nx := 1;\nend;\n", "then\n   begin\n      x := 1;\n   end;\n"},
    {"a block inside the part's block takes the same group", CON_IF_STATEMENT, {},
     "then\nbegin\nbegin\nx := 1;\nend;\nend;\n", "then\nbegin\n   begin\n      x := 1;\n   end;\nend;\n"},
    {"a case label's block follows the case constants group", CON_CASE, {{BeginOption, 2}, {Block, 2}},
     "then\nbegin\nx := 1;\nend;\n", "then begin\n      x := 1;\nend;\n"},
    {"generated breaks follow CR LF sources", CON_WHILE_STATEMENT, {{BeginOption, 3}, {EndOption, 2}},
     "do begin x := 1 end; // c\r\n", "do\r\nbegin\r\n   x := 1\r\nend;\r\n// c\r\n"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name, not its raw bytes,
// when a test fails.
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PartCase> {};

// Each row is checked twice with the same settings and level: the source must give the expected
// text, and that text must come out unchanged. A row whose comment moves behind the statement thus
// also proves that it does not move again.
TEST_P(Placement, LaysOutThePartAndStaysAsItIsWhenFormattedAgain) {
  const PartCase& c = GetParam();
  std::string once = Format(c, c.source);
  EXPECT_EQ(once, c.expected);
  // The second run starts from the actual output, not from the expected text, so it still tells
  // something when the first check has failed.
  EXPECT_EQ(Format(c, once), once) << "formatted again";
}

// Test names may hold only letters, digits and underscores, so "SingleLine -1" becomes
// "SingleLine__1". Row names must stay distinct after this replacement, because GoogleTest does
// not accept duplicates.
INSTANTIATE_TEST_SUITE_P(Parts, Placement, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace engine
