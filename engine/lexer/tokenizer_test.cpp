/*
 * Runs short source strings through the tokenizer and checks the texts, token pointers, line
 * numbers and defines that come out. Each test builds its own LexerCall, so no state passes from
 * one to the next. A token delivered outside a look-ahead is the test's to free, by delete or
 * unique_ptr; one read while marking still belongs to the tokenizer and is held as a raw pointer
 * until it is delivered again. Locals that own tokens are declared after the call object, so they
 * are destroyed before it.
 */
#include "engine/lexer/tokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/entry/engine_error.h"
#include "engine/lexer/lexer_test_support.h"

namespace engine {
namespace {

using testing::LexerCall;
using Texts = std::vector<std::string>;

// One row of the table: the symbols set beforehand, the source, the exact token texts expected,
// and symbols to find or miss in the list once the input is read. The last two default to empty,
// so rows that don't test the list leave them out.
struct ConditionalCase {
  const char* name;
  Texts defines;
  std::string source;
  Texts tokens;
  Texts definedAfter = {};
  Texts undefinedAfter = {};
};

// Texts leave out the white space before a token, but a collapsed part keeps all the source
// between its first and last directive. For the complete region inside an inactive part, the inner
// IFDEF raises nestedSkips to 1, the inner ELSE is then ignored, and the inner ENDIF brings it
// back to 0. Only the outer ELSE therefore ends the comment, although Y is defined.
const std::vector<ConditionalCase> kConditionalCases = {
    {"active IFDEF: the ELSE part collapses",
     {"WIN32"},
     "{$IFDEF WIN32}\nA;\n{$ELSE}\nB;\n{$ENDIF}\n",
     {"{$IFDEF WIN32}", "\n", "A", ";", "\n", "{$ELSE}\nB;\n{$ENDIF}", "\n"}},
    {"inactive IFDEF: the IFDEF part collapses",
     {},
     "{$IFDEF WIN32}\nA;\n{$ELSE}\nB;\n{$ENDIF}\n",
     {"{$IFDEF WIN32}\nA;\n{$ELSE}", "\n", "B", ";", "\n", "{$ENDIF}", "\n"}},
    {"symbols compare without regard to case",
     {"win32"},
     "{$ifdef WIN32}a{$endif}",
     {"{$ifdef WIN32}", "a", "{$endif}"}},
    {"IFNDEF of an absent symbol is active",
     {},
     "{$IFNDEF X}A{$ELSE}B{$ENDIF}",
     {"{$IFNDEF X}", "A", "{$ELSE}B{$ENDIF}"}},
    {"IFNDEF of a present symbol is inactive",
     {"X"},
     "{$IFNDEF X}A{$ELSE}B{$ENDIF}",
     {"{$IFNDEF X}A{$ELSE}", "B", "{$ENDIF}"}},
    {"inactive region without ELSE", {}, "{$IFDEF X} A {$ENDIF} C", {"{$IFDEF X} A {$ENDIF}", "C"}},
    {"paren directives", {}, "(*$IFDEF X*)a(*$ENDIF*)b", {"(*$IFDEF X*)a(*$ENDIF*)", "b"}},
    {"a complete region inside an inactive part collapses with it",
     {"Y"},
     "{$IFDEF X}a{$IFDEF Y}b{$ELSE}c{$ENDIF}d{$ELSE}e{$ENDIF}",
     {"{$IFDEF X}a{$IFDEF Y}b{$ELSE}c{$ENDIF}d{$ELSE}", "e", "{$ENDIF}"}},
    {"a region inside an active part is collected by the same loop",
     {"X"},
     "{$IFDEF X}a{$IFDEF Y}b{$ELSE}c{$ENDIF}d{$ELSE}e{$ENDIF}",
     {"{$IFDEF X}", "a", "{$IFDEF Y}b{$ELSE}", "c", "{$ENDIF}", "d", "{$ELSE}e{$ENDIF}"}},
    {"DEFINE inside an inactive part does nothing",
     {},
     "{$IFDEF X}{$DEFINE Y}{$ENDIF}{$IFDEF Y}y{$ENDIF}",
     {"{$IFDEF X}{$DEFINE Y}{$ENDIF}", "{$IFDEF Y}y{$ENDIF}"},
     {},
     {"Y"}},
    {"DEFINE in an active part is seen later in the same region",
     {},
     "{$IFNDEF X}{$DEFINE Y}{$IFDEF Y}y{$ENDIF}{$ENDIF}",
     {"{$IFNDEF X}", "{$DEFINE Y}", "{$IFDEF Y}", "y", "{$ENDIF}", "{$ENDIF}"},
     {"Y"}},
    {"UNDEF outside a region",
     {"X"},
     "{$UNDEF X}{$IFDEF X}a{$ENDIF}",
     {"{$UNDEF X}", "{$IFDEF X}a{$ENDIF}"},
     {},
     {"X"}},
    {"UNDEF inside an inactive part does nothing",
     {"X"},
     "{$IFDEF Z}{$UNDEF X}{$ENDIF}{$IFDEF X}a{$ENDIF}",
     {"{$IFDEF Z}{$UNDEF X}{$ENDIF}", "{$IFDEF X}", "a", "{$ENDIF}"},
     {"X"}},
    {"UNDEF in an active part",
     {"X"},
     "{$IFDEF X}{$UNDEF X}{$ENDIF}",
     {"{$IFDEF X}", "{$UNDEF X}", "{$ENDIF}"},
     {},
     {"X"}},
    {"an empty symbol is never defined", {}, "{$DEFINE }{$IFDEF }a{$ENDIF}", {"{$DEFINE }", "{$IFDEF }a{$ENDIF}"}},
    {"directives of an inactive part need no symbol",
     {},
     "{$IFDEF X}{$DEFINE}{$IFDEF}{$ENDIF}{$ENDIF}",
     {"{$IFDEF X}{$DEFINE}{$IFDEF}{$ENDIF}{$ENDIF}"}},
    {"other directives are ordinary comments", {}, "{$I x.inc}{$R+}", {"{$I x.inc}", "{$R+}"}},
};

TEST(Tokenizer, ConditionalCompilation) {
  for (const auto& c : kConditionalCases) {
    SCOPED_TRACE(c.name);
    LexerCall call(c.source, c.defines);
    // Must come before the checks on the list, since directives act only as their tokens are
    // scanned.
    EXPECT_EQ(call.RemainingTexts(), c.tokens);
    for (const auto& d : c.definedAfter) EXPECT_TRUE(call.defines().Contains(d)) << d;
    for (const auto& d : c.undefinedAfter) EXPECT_FALSE(call.defines().Contains(d)) << d;
    // An empty name in the list would make an IFDEF without a symbol active; ApplyDefine drops
    // such names.
    for (const auto& item : call.defines().Items()) EXPECT_FALSE(item.empty());
  }
}

// The four tokens are x, a newline, the collapsed region and the last newline. Counting them uses
// up the input, hence the second call for a look at the region itself.
TEST(Tokenizer, CollapsedPartKeepsTheWhiteSpaceOfItsFirstDirective) {
  LexerCall call("x\n  {$IFDEF X}\n  a\n  {$ENDIF}\n");
  EXPECT_EQ(call.RemainingTexts().size(), 4u);
  LexerCall again("x\n  {$IFDEF X}\n  a\n  {$ENDIF}\n");
  delete again.tokens().GetToken();
  delete again.tokens().GetToken();
  std::unique_ptr<Token> region(again.tokens().GetToken());
  // Span, unlike Text, starts at the two blanks before the directive, because MashTokens takes the
  // SpanStart of the first token it replaces.
  EXPECT_EQ(region->Span(), "  {$IFDEF X}\n  a\n  {$ENDIF}");
  EXPECT_EQ(region->Kind, kKindBlockComment);
  EXPECT_EQ(region->Class, kClassComment);
}

// Every line of the region moves right by the same one column: the directives and a go from 2
// blanks to 3, b from 4 to 5, so b stays two columns deeper than a.
TEST(Tokenizer, CollapsedRegionIsWrittenThroughTheCommentRules) {
  LexerCall call("begin\n  {$IFDEF X}\n  a;\n    b;\n  {$ENDIF}\nend");
  call.out().IndentLevel = 1;
  while (Token* t = call.tokens().GetToken()) {
    t->Output();
    delete t;
  }
  EXPECT_EQ(call.Written(), "begin\n   {$IFDEF X}\n   a;\n     b;\n   {$ENDIF}\n   end");
}

// Messages are compared in full, so a change of wording in the tokenizer must be made here too. In
// the fourth case the single ENDIF only lowers depth from 2 to 1 before the input ends. In the
// last, X is undefined, so the ELSE opens an active part, where UNDEF does need a symbol.
TEST(Tokenizer, UnbalancedDirectivesFail) {
  struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"a\n{$ELSE} b",
       "Parsing Error in <Tokenizer>, $ELSE conditional define encountered without associated $IFDEF or $IFNDEF."},
      {"{$ENDIF}",
       "Parsing Error in <Tokenizer>, $ENDIF conditional define encounted without associated $IFDEF or $IFNDEF."},
      {"{$IFDEF X} a", "Parsing Error in <Tokenizer>, Conditional does not have an associated $ENDIF"},
      {"{$IFDEF X}{$IFDEF Y}{$ENDIF}", "Parsing Error in <Tokenizer>, Conditional does not have an associated $ENDIF"},
      {"{$DEFINE}", "Parsing Error in Token class. Unable to determine conditional define value from provided input."},
      {"{$IFDEF X}{$ELSE}{$UNDEF}{$ENDIF}",
       "Parsing Error in Token class. Unable to determine conditional define value from provided input."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LexerCall call(c.source);
    try {
      call.RemainingTexts();
      // Reached only when nothing was thrown; without it a source that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const EngineMessage& m) {
      EXPECT_EQ(m.text(), c.message);
    }
  }
}

// The number is that of the line on which a token ends. In the first case the comment holds two
// breaks, giving 1 + 2 = 3, the newline makes it 4, and x leaves it there. A collapsed region
// counts the breaks in its whole text the same way, and a line comment includes the break that
// ends it.
TEST(Tokenizer, CountsLinesInCommentsStringsAndRegions) {
  struct {
    const char* source;
    std::vector<std::uint32_t> lines;  // after each token
  } cases[] = {
      {"{a\nb\nc}\nx", {3, 4, 4}},
      {"'a\nb' x\r\ny", {2, 2, 3, 3}},
      {"//a\r\nb", {2, 2}},
      {"{a\rb}\rc", {1, 1}},  // a carriage return alone is no line break
      {"{$IFDEF X}\n\n{$ENDIF}\ny", {3, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LexerCall call(c.source);
    std::vector<std::uint32_t> lines;
    while (Token* t = call.tokens().GetToken()) {
      lines.push_back(call.tokens().LineNumber());
      delete t;
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// A given-back token comes straight from lastDelivered_ without passing the line count again. The
// tokenizer does not own that token, so b has to stay alive until it has been given back for the
// last time.
TEST(Tokenizer, GivenBackTokenIsCountedOnce) {
  LexerCall call("a\nb\nc");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken()), br(tk.GetToken()), b(tk.GetToken());
  EXPECT_EQ(tk.LineNumber(), 2u);
  tk.GiveBack();
  EXPECT_EQ(tk.GetToken(), b.get());
  EXPECT_EQ(tk.LineNumber(), 2u);
  tk.GiveBack();
  tk.GiveBack();  // still just once
  EXPECT_EQ(tk.GetToken(), b.get());
  std::unique_ptr<Token> br2(tk.GetToken());
  EXPECT_EQ(br2->Kind, kKindNewline);
  EXPECT_EQ(tk.LineNumber(), 3u);
}

TEST(Tokenizer, LookAheadDeliversTheSameTokensAgain) {
  LexerCall call("a\nb\nc d e");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  // A braced list is evaluated from left to right, so the order of the calls is fixed. The three
  // tokens are a newline, b and a newline, which takes the line from 1 to 3.
  Token* ahead[3] = {tk.GetToken(), tk.GetToken(), tk.GetToken()};
  EXPECT_EQ(ahead[1]->Text(), "b");
  EXPECT_EQ(tk.LineNumber(), 3u);  // look-ahead lines count while marking
  tk.Reset();
  EXPECT_EQ(tk.LineNumber(), 1u);  // and are dropped on Reset
  std::vector<std::unique_ptr<Token>> again;
  for (Token* expected : ahead) {
    again.emplace_back(tk.GetToken());
    EXPECT_EQ(again.back().get(), expected);
  }
  EXPECT_EQ(tk.LineNumber(), 3u);
  std::unique_ptr<Token> c(tk.GetToken());
  EXPECT_EQ(c->Text(), "c");
}

TEST(Tokenizer, RedeliverHandsOverTheLookAheadAsGetTokenWould) {
  // Part of a region still waits behind the look-ahead; "a" is a pending
  // token when the look-ahead starts.
  LexerCall call("{$IFDEF X}{$ELSE}a\nb{$ENDIF}\nc d");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> skipped(tk.GetToken());
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  // With X undefined, the first GetToken has already brought in the whole region, so these three
  // calls read a newline, b and the ENDIF from the pending tokens without scanning.
  Token* ahead[3] = {tk.GetToken(), tk.GetToken(), tk.GetToken()};
  EXPECT_EQ(ahead[2]->Text(), "{$ENDIF}");
  tk.Reset();
  EXPECT_TRUE(tk.Redeliverable());
  EXPECT_EQ(tk.LineNumber(), 1u);
  std::vector<std::unique_ptr<Token>> taken;
  tk.Redeliver([&](Token* t) { taken.emplace_back(t); });
  // Stops the test on a wrong count, since the loop below would otherwise index past the end of
  // taken.
  ASSERT_EQ(taken.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(taken[i].get(), ahead[i]);
  EXPECT_FALSE(tk.Redeliverable());
  EXPECT_EQ(tk.LineNumber(), 2u);
  tk.GiveBack();
  EXPECT_EQ(tk.GetToken(), ahead[2]);  // the last one is the last delivered
  std::unique_ptr<Token> br(tk.GetToken()), c(tk.GetToken());
  EXPECT_EQ(c->Text(), "c");
  EXPECT_EQ(tk.LineNumber(), 3u);
}

TEST(Tokenizer, RedeliverableOnlyDirectlyAfterAReset) {
  LexerCall call("a b c d");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  EXPECT_FALSE(tk.Redeliverable());
  tk.Mark();
  tk.Reset();
  EXPECT_FALSE(tk.Redeliverable());  // nothing looked at
  tk.Mark();
  // The results can be dropped here: tokens read while marking stay in pending_, which owns them.
  tk.GetToken();
  tk.GetToken();
  tk.Reset();
  // Reset has just recorded two tokens to redeliver, so it is the give-back flag alone that makes
  // the next check false.
  tk.GiveBack();
  EXPECT_FALSE(tk.Redeliverable());  // a is delivered again first
  EXPECT_EQ(tk.GetToken(), a.get());
  EXPECT_FALSE(tk.Redeliverable());  // the look-ahead waits, but not whole
  std::unique_ptr<Token> b(tk.GetToken());
  EXPECT_EQ(b->Text(), "b");
}

TEST(Tokenizer, GiveBackDuringALookAhead) {
  LexerCall call("a b c");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  tk.GiveBack();
  EXPECT_EQ(tk.GetToken(), a.get());  // nothing looked at yet: the last delivered
  Token* b = tk.GetToken();
  // While marking, a give-back returns the last look-ahead token and leaves the position alone, so
  // the call after it moves on to c.
  tk.GiveBack();
  EXPECT_EQ(tk.GetToken(), b);
  Token* c = tk.GetToken();
  EXPECT_EQ(c->Text(), "c");
  tk.Mark();  // restarts at the last delivered token
  EXPECT_EQ(tk.GetToken(), b);
  // Only b was read since the second Mark, yet c was scanned earlier and still waits, so both come
  // again before the input ends.
  tk.Reset();
  std::unique_ptr<Token> b2(tk.GetToken()), c2(tk.GetToken());
  EXPECT_EQ(b2.get(), b);
  EXPECT_EQ(c2.get(), c);
  EXPECT_EQ(tk.GetToken(), nullptr);
}

TEST(Tokenizer, LookAheadToTheEndOfTheInput) {
  LexerCall call("a {$IFDEF X}b{$ENDIF} c");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  Token* region = tk.GetToken();
  EXPECT_EQ(region->Text(), "{$IFDEF X}b{$ENDIF}");
  EXPECT_EQ(tk.GetToken()->Text(), "c");
  // At the end nothing is appended and the look-ahead position stays at 2, so asking again gives
  // null again and Reset loses nothing.
  EXPECT_EQ(tk.GetToken(), nullptr);
  EXPECT_EQ(tk.GetToken(), nullptr);
  tk.Reset();
  std::unique_ptr<Token> r(tk.GetToken());
  EXPECT_EQ(r.get(), region);
  EXPECT_EQ(call.RemainingTexts(), Texts{"c"});
}

// The symbol is set when the directive is scanned, and Reset does not undo that. Redelivery only
// takes the token from pending_ and does not handle the directive a second time.
TEST(Tokenizer, DefineReadDuringALookAheadActsOnce) {
  LexerCall call("a {$DEFINE Y} b");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  tk.GetToken();
  EXPECT_TRUE(call.defines().Contains("Y"));
  tk.Reset();
  EXPECT_EQ(call.RemainingTexts(), (Texts{"{$DEFINE Y}", "b"}));
  EXPECT_EQ(call.defines().Items().size(), 1u);
}

TEST(Tokenizer, OwnsTheTokensItHasNotDelivered) {
  // Destroyed with look-ahead tokens and a half-delivered region pending;
  // the sanitizer build reports any leak or double delete.
  LexerCall call("a b {$IFDEF X}c{$ELSE}d e{$ENDIF} f");
  Tokenizer& tk = call.tokens();
  std::unique_ptr<Token> a(tk.GetToken());
  tk.Mark();
  tk.GetToken();
  tk.GetToken();
  tk.Reset();
  // Leaves e and the ENDIF pending. The three tokens taken here are still listed before head_, so
  // the destructor must start deleting at head_, not at the first entry.
  std::unique_ptr<Token> b(tk.GetToken()), region(tk.GetToken()), d(tk.GetToken());
  EXPECT_EQ(d->Text(), "d");
}

TEST(Tokenizer, EmptyInputDeliversNothing) {
  LexerCall call("");
  EXPECT_EQ(call.tokens().GetToken(), nullptr);
  EXPECT_EQ(call.tokens().LineNumber(), 1u);
}

}  // namespace
}  // namespace engine
