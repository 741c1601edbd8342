/*
 * Runs pairs of source and formatted text through the token comparison: a table says which pairs
 * must give an empty report and which must give one. Further tests pin the token texts themselves,
 * the gathering of an inactive conditional part into one token, and the lines and symbol that a
 * report names.
 */
#include "engine/fuzz/token_check.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  const char* what;
  const char* source;
  const char* formatted;
  // Allowed changes that leave comments in place set this false, so they must pass the stricter
  // check. Nearly all forbidden ones set it true, so that even the looser check has to report
  // them.
  bool commentsMayMove;
  bool same;
  // The rows leave this out, so WIN32 and VER90 are defined for them: {$IFDEF WIN32} is active,
  // {$IFDEF X} is not.
  const char* defines = "WIN32,VER90";
};

const Row kRows[] = {
    // What formatting may do.
    {"blanks and line breaks between tokens", "begin  x := 'a  b';\r\n  y:=1\nend", "begin\nx:='a  b'; y := 1 end", false, true},
    {"the case of keywords, identifiers, numbers and constants", "BEGIN Foo := 1.5E3 + $FF; END",
     "begin foo := 1.5e3 + $ff; end", false, true},
    {"a comment's later lines indented anew", "  { a\n      b }\nx", "{ a\n   b }\n x", false, true},
    {"blanks at the end of a comment's lines", "x; // a  \n{ b  \n  c}", "x; // a\n{ b\nc}", false, true},
    {"a comment moved behind the joined statement", "if a then { c }\n  x := 1;", "if a then x := 1; { c }", true,
     true},
    {"an inactive region indented anew, quotes in it", "{$IFDEF X}\n  it's\n    Bob's\n{$ENDIF}",
     "{$IFDEF X}\n  it's\n        Bob's\n{$ENDIF}", false, true},
    {"a multi-line string in an inactive region", "{$IFNDEF WIN32} s := 'a\n  b'; {$ELSE} {$ENDIF}",
     "{$IFNDEF WIN32} s := 'a\n      b'; {$ELSE} {$ENDIF}", false, true},
    {"an UNDEF switches the region off", "{$UNDEF win32}{$IFDEF WIN32} s := 'a\n  b'; {$ENDIF}",
     "{$UNDEF win32}{$IFDEF WIN32} s := 'a\n b'; {$ENDIF}", false, true},

    // What it may not.
    {"glued words", "begin a := b div c", "beginA:=bdivc", true, false},
    {"glued symbols", "a ( * b", "a (* b", true, false},
    {"a split assignment", "x := 1", "x : = 1", true, false},
    {"a split range", "a[1..2]", "a[1. .2]", true, false},
    {"a split word", "begin", "be gin", true, false},
    {"the case of a string", "s := 'Ab'", "s := 'aB'", true, false},
    {"blanks in a string", "s := 'a b'", "s := 'ab'", true, false},
    {"a string's later line indented anew", "s := 'a\n  b'", "s := 'a\n    b'", true, false},
    {"the same in an active region", "{$IFDEF WIN32} s := 'a\n  b'; {$ENDIF}", "{$IFDEF WIN32} s := 'a\n b'; {$ENDIF}",
     true, false},
    {"a lost token", "x := 1;", "x := 1", true, false},
    {"an added token", "x := 1", "x := 1;", true, false},
    {"a lost comment", "x; { c }", "x;", true, false},
    {"a comment's case", "x; { Note }", "x; { note }", true, false},
    {"words glued in a comment", "x; { a b }", "x; { ab }", true, false},
    {"a comment moved where comments stay", "if a then { c }\n  x := 1;", "if a then x := 1; { c }", false, false},
    {"a moved compiler directive", "if a then {$R+}\n  x := 1;", "if a then x := 1; {$R+}", true, false},
    {"a moved stray byte", "&file := 1", "file := 1 &", true, false},
};

class TokenCheck : public ::testing::TestWithParam<Row> {};

TEST_P(TokenCheck, TellsAllowedChangesFromTokenChanges) {
  const Row& r = GetParam();
  std::string change = fuzzcheck::TokenChange(r.source, r.formatted, r.defines, r.commentsMayMove);
  // A forbidden change needs only some report here; the wording is looked at in the last test.
  if (r.same)
    EXPECT_EQ(change, "") << r.what;
  else
    EXPECT_NE(change, "") << r.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, TokenCheck, ::testing::ValuesIn(kRows));

TEST(TokenCheckTokens, FollowTheDialectsScanningRules) {
  auto texts = [](const std::string& source) {
    std::vector<std::string> out;
    for (const auto& t : fuzzcheck::Tokens(source, "")) out.push_back(t.text);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts("x:=y<>z<=w>=v..u^@t "), (V{"x", ":=", "y", "<>", "z", "<=", "w", ">=", "v", "..", "u", "^", "@", "t"}));
  // An exponent is read only after a fraction, so 1.5e+3 stays whole while 1e5 parts into 1 and
  // e5. A single dot belongs to the number, but two dots end it before the range symbol.
  EXPECT_EQ(texts("1.5e+3 1e5 1.) 1..9"), (V{"1.5e+3", "1", "e5", "1.", ")", "1", "..", "9"}));
  // A doubled quote stays inside its literal. Without a hex digit after it, #$ falls apart into
  // two symbols, and the G that follows is a word, folded to g.
  EXPECT_EQ(texts("#13#10'a''b'#$0D;#$G"), (V{"#13", "#10", "'a''b'", "#$0d", ";", "#", "$", "g"}));
  // Brace comments do not nest, so the second } is a symbol. The star of an opening (* cannot also
  // close the comment, and a line comment's text leaves out its line break.
  EXPECT_EQ(texts("{a{b}} (*)*) // c\nx"), (V{"{a{b}", "}", "(*)*)", "// c", "x"}));
  // Stray bytes in a row count one by one, although ScanNext delivers such a run as a single
  // token.
  EXPECT_EQ(texts("a!\"b"), (V{"a", "!", "\"", "b"}));
}

TEST(TokenCheckTokens, CollectInactivePartsAsTheEngineDoes) {
  // The lower-case define a satisfies {$IFDEF A}, which makes the $ELSE part the inactive one.
  auto tokens = fuzzcheck::Tokens("{$IFDEF A} x {$ELSE} y {$IFDEF B} z {$ENDIF} {$ENDIF} w", "a");
  // Stops the test on a wrong count, as the lines below index up to 3.
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].text, "{$IFDEF A}");
  EXPECT_EQ(tokens[1].text, "x");
  // The inner $IFDEF is matched with its own $ENDIF, so the part runs on to the second one.
  EXPECT_EQ(tokens[2].text, "{$ELSE} y {$IFDEF B} z {$ENDIF} {$ENDIF}");
  EXPECT_EQ(tokens[2].type, fuzzcheck::TokenType::Directive);
  EXPECT_EQ(tokens[3].text, "w");
}

TEST(TokenCheckChange, NamesTheLinesWhereTheTokensPart) {
  std::string change = fuzzcheck::TokenChange("x := 1;\ny := 2;\n", "x := 1;\n\ny : = 2;\n", "", true);
  EXPECT_NE(change.find("source line 2"), std::string::npos) << change;
  EXPECT_NE(change.find("line 3"), std::string::npos) << change;
  EXPECT_NE(change.find("`:=`"), std::string::npos) << change;
}

}  // namespace
