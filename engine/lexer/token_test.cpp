/*
 * Checks how tokens are written, measured and classified, and how the pool counts their storage.
 * Most tests scan a short source through a LexerCall, adjust options, indentation or PreSpaces,
 * call Output on the tokens in source order and compare what Written returns. Those settings have
 * to be in place before the Output they are meant to affect. The directive tests build a
 * ScannedToken straight over a local buffer instead, and the pool tests watch LiveCount and the
 * process's address space.
 */
#include "engine/lexer/token.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/entry/engine_error.h"
#include "engine/lexer/lexer_test_support.h"
#include "engine/lexer/token_pool.h"
#include "tests/test_support.h"

namespace engine {
namespace {

using testing::LexerCall;

// Writes every remaining token through its own Output.
void WriteAll(LexerCall& call) {
  // GetToken hands over ownership and returns null at the end of the source, which ends the loop;
  // each token is deleted as soon as it is written.
  while (Token* t = call.tokens().GetToken()) {
    t->Output();
    delete t;
  }
}

// Owns the token it returns, and is empty at the end of the source. In a statement such as
// Next(call)->Output() the token is destroyed when the statement ends.
std::unique_ptr<Token> Next(LexerCall& call) { return std::unique_ptr<Token>(call.tokens().GetToken()); }

// Index is a keyword to the lexer and gets converted, while MyIndex is an identifier and keeps its
// case under each setting. The value 7 stands for settings outside the known ones.
TEST(TokenOutput, ConvertsKeywordCaseByTheSetting) {
  struct {
    std::int16_t setting;
    const char* expected;
  } cases[] = {
      {0, "bEGIN Index MyIndex eND; x"},  // No Change
      {1, "Begin Index MyIndex End; x"},  // Mixed Case
      {2, "BEGIN INDEX MyIndex END; x"},  // Upper Case
      {3, "begin index MyIndex end; x"},  // Lower Case
      {7, "begin index MyIndex end; x"},  // any other value: lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    LexerCall call("bEGIN Index MyIndex eND; x");
    call.options().set(settings::Option::KeywordConversion, c.setting);
    WriteAll(call);
    EXPECT_EQ(call.Written(), c.expected);
  }
}

// The token a is never output, so the expected text starts with the blank before bEGIN. Had both
// the model and its copy been written, the word would appear twice.
TEST(TokenOutput, ConversionChangesTheSharedTextOfACopy) {
  LexerCall call("a bEGIN");
  call.options().set(settings::Option::KeywordConversion, 2);
  auto a = Next(call);
  auto begin = Next(call);
  CopiedToken copy(*begin);
  begin->Output();  // silenced by the copy, but its text is converted
  copy.Output();
  EXPECT_EQ(call.Written(), " BEGIN");
  EXPECT_EQ(begin->Text(), "BEGIN");
}

// The source has blank, tab, blank before the plus: three characters and the sign make a width of
// 4, so the tab counts as one column. Three explicit blanks also give 3 + 1 = 4. A negative value
// other than -1 behaves like 0.
TEST(TokenOutput, PreSpacesDecideTheBlanksBeforeTheText) {
  struct {
    std::int16_t preSpaces;
    const char* expected;
    std::int32_t width;
  } cases[] = {
      {-1, "a \t +", 4},                                  // the source's white space
      {0, "a+", 1},      {3, "a   +", 4}, {-2, "a+", 1},  // nothing before the text, and no width for it
      {-300, "a+", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preSpaces);
    LexerCall call("a \t +");
    auto a = Next(call);
    auto b = Next(call);
    b->PreSpaces = c.preSpaces;
    // Measured before anything is output, so the width must come from the token and its spacing,
    // not from text already written.
    EXPECT_EQ(b->WrittenWidth(), c.width);
    a->Output();
    b->Output();
    EXPECT_EQ(call.Written(), c.expected);
  }
}

// Two tokens that would be scanned as one keep a blank between them, whatever
// spacing a rule asks for; at a line start there is nothing to join.
TEST(TokenOutput, ExplicitSpacingNeverJoinsTwoTokens) {
  // Joined, these pairs would scan differently: ": =" as an assignment, ". ." as a range, "( *" as
  // the start of a comment, "$ A" as a hex constant. "a :" and "b ;" stay two tokens without a
  // blank, so there the rule's 0 is honoured.
  struct {
    const char* source;
    std::int16_t preSpaces;
    const char* expected;
  } cases[] = {
      {"a b", 0, "a b"},     {"a b", -2, "a b"},   {"Bee : =", 0, "Bee : ="}, {"x < =", 0, "x < ="},
      {"x < >", 0, "x < >"}, {"1 . .", 0, "1 . ."}, {"( *)", 0, "( *)"},       {"$ A", 0, "$ A"},
      {"a :", 0, "a:"},      {"b ;", 0, "b;"},      {"x\n=", 0, "x\n="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LexerCall call(c.source);
    std::vector<std::unique_ptr<Token>> tokens;
    while (Token* t = call.tokens().GetToken()) tokens.emplace_back(t);
    // Only the last token gets the explicit spacing; the ones before it keep the source's. That is
    // why all tokens are collected before the first is written.
    tokens.back()->PreSpaces = c.preSpaces;
    for (auto& t : tokens) t->Output();
    EXPECT_EQ(call.Written(), c.expected);
  }
}

TEST(TokenOutput, KeptSpacingAtALineStartGivesWayToTheIndentation) {
  LexerCall call("x\n      y");
  // One level is three columns in these tests. The six blanks before y are replaced by those
  // three, not added to them, and x at the very start of the output gets none.
  call.out().IndentLevel = 1;
  WriteAll(call);
  EXPECT_EQ(call.Written(), "x\n   y");
}

// A strip width is taken off each continuation line and the indentation of 3 put in front. For a
// comment on its own line the width is its old column: 7 blanks less 4 plus 3 gives 6 in the first
// case. After code, the first later line with text sets it: with 5 stripped, the third line goes
// from 7 blanks to 7 - 5 + 3 = 5. A line with fewer blanks than the width just loses all it has.
TEST(TokenOutput, ReindentsMultiLineBlockComments) {
  struct {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"own line: continuation keeps its offset", "x\n    {a\n       b}\n", "x\n   {a\n      b}\n"},
      {"after code: second line at the indentation, third keeps its offset", "x {a\n     b\n       c}\n",
       "x {a\n   b\n     c}\n"},
      {"a line with fewer blanks loses only those", "x\n    {a\n  b\n}\n", "x\n   {a\n   b\n   }\n"},
      {"source line breaks are kept", "x\r\n  (*a\r\n    b*)\r\n", "x\r\n   (*a\r\n     b*)\r\n"},
      {"blank lines stay blank", "x\n  {a\n\n\n  b}\n", "x\n   {a\n\n\n   b}\n"},
      {"after code, lines of blanks do not set the strip width", "x {a\n  \n\n     b\n       c}\n",
       "x {a\n\n\n   b\n     c}\n"},
      {"after code, more blanks keep one, none keep none", "x   {a\n b}\nx{a\n b}\n", "x {a\n   b}\n   x{a\n   b}\n"},
      {"trailing blanks of an unterminated comment are not written", "x\n{a\n  b\n    ", "x\n   {a\n     b\n"},
      {"line comments are written whole", "x\n    // a\n", "x\n   // a\n"},
      {"a lone CR ends no line: the blanks after it are kept", "x\n  {a\n  b\r   c}\n", "x\n   {a\n   b\r   c}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LexerCall call(c.source);
    call.out().IndentLevel = 1;
    WriteAll(call);
    EXPECT_EQ(call.Written(), c.expected);
  }
}

// The line-ups measure a comment over lines by its last line, or as one line
// when it writes no other: what they measure must be what is written.
TEST(Token, MeasuresACommentOverLinesAsItIsWritten) {
  struct {
    const char* name;
    std::string source;     // the comment is the last token
    std::int32_t lastLine;  // after the indentation of 3
    std::int32_t oneLine;   // 0: not written on one line
  } cases[] = {
      {"after code: the first line with text sets the strip", "x   {a\n     b\n       cc}", 5, 0},
      {"on its own line: its own column sets the strip", "x\n    {a\n  b\n       cc}", 6, 0},
      {"the lines of a leading directive stay as they are", "x {$R\n  +}", -1, 0},
      {"after a leading directive the lines are indented", "x {$IFDEF A}\n  b\n     {$ENDIF}", 11, 0},
      {"a lone CR ends no line: one blank of the white space", "x   {a\rb}", -1, 6},
      {"a lone CR glued to the code", "x{a\rb}", -1, 5},
  };
  // In the first case 5 blanks are stripped, so the last line keeps 7 - 5 = 2 and "cc}" adds 3,
  // giving 5. On its own line the comment strips its column 4: 3 + 3 = 6. In the collapsed region
  // the strip is 2, so 3 blanks and the 8 characters of {$ENDIF} give 11. A lone CR counts as one
  // character: 5 for the comment, 6 with its blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LexerCall call(c.source);
    call.out().IndentLevel = 1;
    std::vector<std::unique_ptr<Token>> tokens;
    while (Token* t = call.tokens().GetToken()) tokens.emplace_back(t);
    Token& comment = *tokens.back();
    // The comment can't see what precedes it, so the caller tells it whether a newline token came
    // just before; the size test keeps the index from wrapping below zero.
    const bool atLineStart = tokens.size() > 1 && tokens[tokens.size() - 2]->Class == kClassNewline;
    EXPECT_EQ(comment.CommentLastLineWidth(atLineStart), c.lastLine);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) tokens[i]->Output();
    // Taken after all earlier tokens are written, so the growth measured below is the comment's
    // alone, its leading blank included.
    const std::size_t before = call.Written().size();
    comment.Output();
    const std::string written = call.Written();
    const std::size_t lineStart = written.find_last_of('\n') + 1;  // 0 when there is none
    // A value of -1 means there is no last line to measure, and the written text is then not
    // compared. Otherwise the 3 columns of indentation are added, since the measured width leaves
    // them out.
    if (c.lastLine >= 0) {
      EXPECT_EQ(written.size() - lineStart, 3u + c.lastLine) << written;
    }
    if (c.oneLine > 0) {
      EXPECT_EQ(comment.WrittenWidth(), c.oneLine);
      EXPECT_EQ(written.size() - before, static_cast<std::size_t>(c.oneLine)) << written;
    }
  }
}

// The pending break is set after the first `written` tokens of the source.
TEST(TokenOutput, APendingBreakEndsTheLineOnceBeforeTheNextToken) {
  // With "end; x" the pending break waits past the semicolon, and x then starts a new line. After
  // two tokens of "end\n;x" the line is already over, so the semicolon is not drawn back and no
  // empty line appears.
  struct {
    const char* source;
    int written;
    const char* expected;
  } cases[] = {
      {"end x", 1, "end\n   x"},
      {"end; x", 1, "end;\n   x"},  // the semicolon stays on the line of end
      {"end // c\nx", 1, "end\n   // c\n   x"},
      {"end\n x", 1, "end\n   x"},  // the newline serves
      {"end\nx", 2, "end\n   x"},   // at a line start the line has ended already
      {"end\n;x", 2, "end\n   ;x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LexerCall call(c.source);
    call.out().IndentLevel = 1;
    // Each written token is gone before the break is requested, so the request has to be held by
    // the output rather than by a token.
    for (int i = 0; i < c.written; ++i) Next(call)->Output();
    call.out().SetPendingLineBreak();
    WriteAll(call);
    EXPECT_EQ(call.Written(), c.expected);
    EXPECT_FALSE(call.out().PendingLineBreak);
  }
}

// Blanks a rule gave the token would stand at the end of the line.
TEST(TokenOutput, APendingBreakComesBeforeTheBlanksAndAMultiLineComment) {
  LexerCall call("x {a\n b} c");
  auto x = Next(call);
  auto comment = Next(call);
  auto c = Next(call);
  x->Output();
  call.out().SetPendingLineBreak();
  comment->PreSpaces = 2;
  comment->Output();
  c->Output();
  EXPECT_FALSE(call.out().PendingLineBreak);
  // The two blanks asked for vanish on both sides of the break. The second comment line loses its
  // single blank, and as no indentation is set it starts at column 0.
  EXPECT_EQ(call.Written(), "x\n{a\nb} c");
}

// Silencing a removes its own text only: b still writes the blank that stood before it.
TEST(TokenOutput, SilencedTokenWritesNothing) {
  LexerCall call("a b");
  auto a = Next(call);
  auto b = Next(call);
  a->SkipOutput = true;
  a->Output();
  b->Output();
  EXPECT_EQ(call.Written(), " b");
}

TEST(CopiedToken, TakesTheModelsSpanOnlyWhileItsSpacingIsKept) {
  LexerCall call("a   b");
  auto a = Next(call);
  auto b = Next(call);
  // Making the copy is what silences the model, so that the same text isn't written by both. The
  // copies are declared after b and are destroyed before it, which keeps Model valid for as long
  // as they live.
  CopiedToken keeps(*b);
  EXPECT_EQ(keeps.Span(), "   b");
  EXPECT_TRUE(b->SkipOutput);
  EXPECT_EQ(keeps.Model, b.get());
  EXPECT_EQ(keeps.Kind, b->Kind);
  EXPECT_EQ(keeps.Class, b->Class);

  // The new spacing is not passed on to the copy: it takes the bare text and asks to keep its own
  // white space, of which it has none. Hence "ab" below, without the one blank set here.
  b->PreSpaces = 1;
  CopiedToken bare(*b);
  EXPECT_EQ(bare.Span(), "b");
  EXPECT_EQ(bare.PreSpaces, Token::kKeepSpacing);
  a->Output();
  bare.Output();
  EXPECT_EQ(call.Written(), "ab");
}

TEST(GeneratedToken, LineBreakFollowsTheSourceConvention) {
  // NewLineBreak takes no argument, so the LexerCall has to exist first for its source to set the
  // convention. A source without a line break falls back to a line feed, and CR LF counts as one
  // break.
  for (auto [source, expected] : {std::pair{"a\r\nb", "\r\n"}, std::pair{"a\nb", "\n"}, std::pair{"a", "\n"}}) {
    LexerCall call(source);
    std::unique_ptr<GeneratedToken> br(GeneratedToken::NewLineBreak());
    EXPECT_EQ(br->Text(), expected);
    EXPECT_EQ(br->Span(), expected);
    EXPECT_EQ(br->Kind, kKindNewline);
    EXPECT_EQ(br->Class, kClassNewline);
    EXPECT_TRUE(br->IsLineBreak());
    EXPECT_EQ(br->LineBreakCount(), 1u);
  }
}

TEST(GeneratedToken, OwnsACopyOfItsText) {
  std::string text = "a longer generated text";
  GeneratedToken t(text, kKindIdentifier, kClassFromKind);
  // Overwrites the text in place at the same length, so a token that merely pointed at the
  // caller's characters would now show '#'.
  text.assign(text.size(), '#');
  EXPECT_EQ(t.Text(), "a longer generated text");
  EXPECT_EQ(t.Class, kClassIdentifier);
  GeneratedToken shortOne("ab", kKindBlockComment, kClassFromKind);
  EXPECT_EQ(shortOne.Text(), "ab");
  EXPECT_EQ(shortOne.Class, kClassComment);
}

TEST(Token, LineBreakTests) {
  LexerCall call("a\n{x}{x\r}//y\n'p\nq'(*\n*)");
  std::vector<std::unique_ptr<Token>> t;
  while (Token* tok = call.tokens().GetToken()) t.emplace_back(tok);
  ASSERT_EQ(t.size(), 7u);
  // In token order: a, the newline, {x}, the comment with a lone CR, the line comment, the string
  // and the last comment. The lone CR makes the first two answers true but the count 0, as the
  // count goes by line feeds. The string contains a break without being one.
  struct {
    bool has, is;
    std::uint32_t lines;
  } expected[] = {{false, false, 0}, {true, true, 1},  {false, false, 0}, {true, true, 0},
                  {true, true, 1},   {true, false, 1}, {true, true, 1}};
  for (std::size_t i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(std::string(t[i]->Text()));
    EXPECT_EQ(t[i]->HasLineBreak(), expected[i].has);
    EXPECT_EQ(t[i]->IsLineBreak(), expected[i].is);
    EXPECT_EQ(t[i]->LineBreakCount(), expected[i].lines);
  }
}

TEST(Token, FirstNonBlank) {
  const char text[] = "   x  ";
  EXPECT_EQ(Token::FirstNonBlank(text, text + 6, Token::kBlankLimit), text + 3);
  EXPECT_EQ(Token::FirstNonBlank(text, text + 3, Token::kBlankLimit), nullptr);
  EXPECT_EQ(Token::FirstNonBlank(text, text, Token::kBlankLimit), nullptr);
  // A limit of 2 ends the search after two blanks and returns that position, even though it holds
  // a blank itself; null is returned only when the range runs out first.
  EXPECT_EQ(Token::FirstNonBlank(text, text + 6, 2), text + 2);
}

TEST(Token, ClassifiesConditionalDirectives) {
  // The word is matched by its beginning and without regard to case, so DEFINED counts as DEFINE,
  // while ELS is too short for ELSE. The dollar sign must follow the opening directly and the word
  // must follow the dollar sign. A missing closing brace does no harm.
  struct {
    const char* text;
    Directive code;
  } cases[] = {
      {"{$DEFINE X}", kDirectiveDefine}, {"{$UNDEF X}", kDirectiveUndef}, {"{$IFDEF X}", kDirectiveIfdef},
      {"{$IFNDEF X}", kDirectiveIfndef}, {"{$ELSE}", kDirectiveElse},     {"{$ENDIF}", kDirectiveEndif},
      {"{$ifdef x}", kDirectiveIfdef},   {"(*$EndIf*)", kDirectiveEndif}, {"{$DEFINED X}", kDirectiveDefine},
      {"{$ELSEIF X}", kDirectiveElse},   {"{ $IFDEF X}", kDirectiveNone}, {"{$ IFDEF X}", kDirectiveNone},
      {"{$I file.inc}", kDirectiveNone}, {"{$IFOPT R+}", kDirectiveNone}, {"{IFDEF X}", kDirectiveNone},
      {"{$ELS}", kDirectiveNone},        {"{$ELSE", kDirectiveElse},      {"//{$IFDEF X}\n", kDirectiveNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Made directly: the tokenizer would act on the directive.
    std::string buffer = c.text;
    ScannedToken t(buffer.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                   buffer.starts_with("//") ? kKindLineComment : kKindBlockComment);
    EXPECT_EQ(t.IsDirective(), c.code != kDirectiveNone);
    EXPECT_EQ(t.DirectiveCode, c.code);
  }
}

TEST(Token, ExtractsTheDefineName) {
  // The name is the second word, cut at a blank, with the comment's closing removed. Only blanks
  // separate words: with a tab or a line feed there is no second word, and extraction fails.
  struct {
    const char* text;
    const char* name;  // null: fails
  } cases[] = {
      {"{$DEFINE DEBUG}", "DEBUG"},
      {"{$DEFINE DEBUG }", "DEBUG"},
      {"(*$DEFINE DEBUG*)", "DEBUG"},
      {"(*$DEFINE DEBUG *)", "DEBUG"},
      {"{$IFDEF   Win32 and more}", "Win32"},
      {"{$IFDEF }", ""},       // the closing brace is the second word
      {"(*$IFDEF )", ""},      // too short for "*)": empty, never a symbol
      {"{$DEFINE}", nullptr},  // no second word
      {"{$DEFINE\tX}", nullptr},
      {"{$DEFINE\nX}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string buffer = c.text;
    ScannedToken t(buffer.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), kKindBlockComment);
    if (c.name) {
      EXPECT_EQ(t.ExtractDefineName(), c.name);
      EXPECT_EQ(t.DefineName(), c.name);
    } else {
      try {
        t.ExtractDefineName();
        // Reached only when nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE() << "no failure";
      } catch (const EngineMessage& m) {
        EXPECT_EQ(m.text(),
                  "Parsing Error in Token class. Unable to determine conditional define value from provided input.");
      }
      // A failed extraction leaves no partial name behind.
      EXPECT_EQ(t.DefineName(), "");
    }
  }
}

TEST(TokenPool, TokensOutliveTheTokenizerAndTheLastOneFreesThePool) {
  std::unique_ptr<Token> kept;
  {
    LexerCall call("a b c");
    kept.reset(call.tokens().GetToken());
    Token* b = call.tokens().GetToken();
    delete b;
    EXPECT_EQ(token_pool::LiveCount(), 1u);
    call.tokens().Mark();
    // The returned pointer is dropped without a leak: after Mark the tokenizer holds on to c and
    // destroys it when the call ends, which brings the count from 2 back to 1.
    call.tokens().GetToken();  // c waits in the tokenizer
    EXPECT_EQ(token_pool::LiveCount(), 2u);
  }
  EXPECT_EQ(token_pool::LiveCount(), 1u);
  EXPECT_EQ(kept->Kind, kKindIdentifier);
  // The count rises by one only, so the storage of a long text is not counted as a block of the
  // pool.
  auto* generated = new GeneratedToken("a text longer than a slot holds inline", kKindBlockComment, kClassFromKind);
  EXPECT_EQ(token_pool::LiveCount(), 2u);
  delete generated;
  kept.reset();
  EXPECT_EQ(token_pool::LiveCount(), 0u);
}

// The arena reserves about what a call uses, so that under an address-space
// limit the rest is left to the host: a one-token source takes a few
// megabytes of address space, not the largest region that fits.
TEST(TokenPool, ReservesAboutWhatItUses) {
#ifdef QM_TOKEN_POOL_OFF
  GTEST_SKIP() << "sanitizer builds take tokens from the heap";
#endif
  const long before = testing_support::addressSpaceKilobytes();
  ASSERT_GT(before, 0);
  long during = 0;
  {
    LexerCall call("x");
    std::unique_ptr<Token> token = Next(call);
    ASSERT_TRUE(token);
    // Read while the tokenizer and the token are both alive; once the block ends the arena is
    // unmapped and there would be nothing left to measure.
    during = testing_support::addressSpaceKilobytes();
  }
  // The first region maps 4 MB to find an aligned start and keeps 2 MB of it, so 16 MB leaves
  // ample room for other growth in the process.
  EXPECT_LT(during - before, 16 * 1024) << before << " KB before the call, " << during << " KB during it";
}

TEST(Node, DeleteNextUnlinksAndDestroys) {
  std::string text = "abc";
  auto* a = new ScannedToken(text.data(), text.data(), 1, kKindIdentifier);
  a->Next = new ScannedToken(text.data() + 1, text.data() + 1, 1, kKindIdentifier);
  a->Next->Next = new ScannedToken(text.data() + 2, text.data() + 2, 1, kKindIdentifier);
  // Remembered before the first DeleteNext, which destroys the middle node holding the link to it;
  // the list must then lead from a straight to c.
  Node* c = a->Next->Next;
  a->DeleteNext();
  EXPECT_EQ(a->Next, c);
  a->DeleteNext();
  EXPECT_EQ(a->Next, nullptr);
  a->DeleteNext();  // nothing to delete
  EXPECT_TRUE(a->IsToken());
  delete a;
}

}  // namespace
}  // namespace engine
