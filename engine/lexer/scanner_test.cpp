/*
 * Checks how source text is cut into tokens and how words and kinds are classified. A table pairs
 * each input with the texts and kinds it must give, and one loop scans every input to its end,
 * comparing the tokens and also the pointers that ScanNext reports, so that no character is lost
 * or delivered twice. Two further tests call the classifiers directly: one walks the keyword kinds
 * by number and varies their spelling, the other pins the class that a token gets when its maker
 * names none.
 */
#include "engine/lexer/scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/lexer/token_kinds.h"

namespace engine {
namespace {

// What a test compares of a token: its text without the white space before it, and its kind.
// Positions are checked apart from this, in the scan loop.
struct Expected {
  std::string text;
  TokenKind kind;
  bool operator==(const Expected&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a mismatch; the kind
// appears as its number.
void PrintTo(const Expected& e, std::ostream* os) { *os << '"' << e.text << "\"/" << int(e.kind); }

struct Case {
  const char* name;
  // A std::string rather than a C string, since an input may hold a zero byte. Such a case must
  // pass its length, as the one with "a\0b " and 4 does, or the text would end at the zero.
  std::string input;
  // White space gives no entry, but a line feed does, either as a newline token or at the end of a
  // line comment. For "a // c\r\nb " the list is a, the comment with its "\r\n", and b, with no
  // separate newline.
  std::vector<Expected> tokens;
};

// Stands for numbers as well as words, because the scanner gives both the identifier kind. So "1e5
// " expects two such tokens, "1" and "e5", while "1.5e+3 " expects one.
constexpr TokenKind I = kKindIdentifier;

// Each case is scanned whole. The spans of the tokens, one after another,
// must give back the input up to its trailing white space.
// clang-format off
const std::vector<Case> kCases = {
    {"symbols, longest match first",
     "x:=y<>z<=w>=v..u^@t ",
     {{"x", I}, {":=", kKindAssign}, {"y", I}, {"<>", kKindNotEqual}, {"z", I}, {"<=", kKindLessEqual},
      {"w", I}, {">=", kKindGreaterEqual}, {"v", I}, {"..", kKindRange}, {"u", I}, {"^", kKindCaret},
      {"@", kKindAtSign}, {"t", I}}},
    {"single symbols",
     "+-*/=<>[].,();:^@} ",
     {{"+", kKindPlus}, {"-", kKindMinus}, {"*", kKindStar}, {"/", kKindSlash}, {"=", kKindEqual},
      {"<>", kKindNotEqual}, {"[", kKindLeftBracket}, {"]", kKindRightBracket}, {".", kKindPeriod},
      {",", kKindComma}, {"(", kKindLeftParen}, {")", kKindRightParen}, {";", kKindSemicolon},
      {":", kKindColon}, {"^", kKindCaret}, {"@", kKindAtSign}, {"}", kKindRightBrace}}},
    {"no digraphs but the listed ones", "(. .) ",
     {{"(", kKindLeftParen}, {".", kKindPeriod}, {".", kKindPeriod}, {")", kKindRightParen}}},
    {"range inside brackets", "a[1..2] ",
     {{"a", I}, {"[", kKindLeftBracket}, {"1", I}, {"..", kKindRange}, {"2", I}, {"]", kKindRightBracket}}},
    {"number with exponent", "1.5e+3 ", {{"1.5e+3", I}}},
    {"no exponent without a point", "1e5 ", {{"1", I}, {"e5", I}}},
    {"point stays in the number", "1.) ", {{"1.", I}, {")", kKindRightParen}}},
    {"point before a semicolon", "1.; ", {{"1.", I}, {";", kKindSemicolon}}},
    {"exponent without digits", "1.5e; ", {{"1.5e", I}, {";", kKindSemicolon}}},
    {"exponent sign without digits", "1.5e-) ", {{"1.5e-", I}, {")", kKindRightParen}}},
    {"number then range", "1..9 ", {{"1", I}, {"..", kKindRange}, {"9", I}}},
    {"fraction then range", "1.5..2 ", {{"1.5", I}, {"..", kKindRange}, {"2", I}}},
    {"number then letters", "123abc ", {{"123", I}, {"abc", I}}},
    {"hex constant", "$FF; ", {{"$FF", kKindCharConstant}, {";", kKindSemicolon}}},
    {"hex constant ends at a non-hex letter", "$FG ", {{"$F", kKindCharConstant}, {"G", I}}},
    {"dollar alone", "$ ", {{"$", kKindDollar}}},
    {"character constants and a string",
     "#13#10'a''b'#$0D; ",
     {{"#13", kKindCharConstant}, {"#10", kKindCharConstant}, {"'a''b'", kKindStringLiteral},
      {"#$0D", kKindCharConstant}, {";", kKindSemicolon}}},
    {"hash dollar without hex digit", "#$G ", {{"#", kKindHash}, {"$", kKindDollar}, {"G", I}}},
    {"hash alone", "#x ", {{"#", kKindHash}, {"x", I}}},
    {"string over lines", "'a\r\nb' x ", {{"'a\r\nb'", kKindStringLiteral}, {"x", I}}},
    {"empty string and quote string", "'' '''' ", {{"''", kKindStringLiteral}, {"''''", kKindStringLiteral}}},
    {"braces do not nest", "{a{b}} ", {{"{a{b}", kKindBlockComment}, {"}", kKindRightBrace}}},
    {"paren comment", "(*a}*) x ", {{"(*a}*)", kKindBlockComment}, {"x", I}}},
    {"opening star cannot close", "(*)*) ", {{"(*)*)", kKindBlockComment}}},
    {"line comment carries the line break", "a // c\r\nb ",
     {{"a", I}, {"// c\r\n", kKindLineComment}, {"b", I}}},
    {"newlines", "a\nb\r\nc ",
     {{"a", I}, {"\n", kKindNewline}, {"b", I}, {"\r\n", kKindNewline}, {"c", I}}},
    {"lone carriage return is white space", "a\rb\r\r\n ",
     {{"a", I}, {"b", I}, {"\r\n", kKindNewline}}},
    {"carriage-return lines have no newline tokens", "a\r// c\rd\ne ",
     {{"a", I}, {"// c\rd\n", kKindLineComment}, {"e", I}}},
    {"keywords in any case", "BEGIN begin BeGiN beginx _begin ",
     {{"BEGIN", kKindBegin}, {"begin", kKindBegin}, {"BeGiN", kKindBegin}, {"beginx", I}, {"_begin", I}}},
    {"directive words are keywords", "Index MyIndex Name string ",
     {{"Index", kKindIndex}, {"MyIndex", I}, {"Name", kKindName}, {"string", kKindString}}},
    {"stray bytes stay as tokens", "a ! b \"?\x80\xff c ",
     {{"a", I}, {"!", kKindStray}, {"b", I}, {"\"?\x80\xff", kKindStray}, {"c", I}}},
    {"tabs and form feeds are white space", "a\t\fb\v ", {{"a", I}, {"b", I}}},
    {"zero byte is kept", std::string("a\0b ", 4), {{"a", I}, {std::string("\0", 1), kKindStray}, {"b", I}}},

    // The end of the input ends the token as a delimiter would; an
    // unterminated string or comment runs to the end.
    {"end: final period", "end.", {{"end", kKindEnd}, {".", kKindPeriod}}},
    {"end: identifier", "abc", {{"abc", I}}},
    {"end: number with point", "1.", {{"1.", I}}},
    {"end: exponent sign", "1.5e+", {{"1.5e+", I}}},
    {"end: number before range", "1..", {{"1", I}, {"..", kKindRange}}},
    {"end: dollar", "$", {{"$", kKindDollar}}},
    {"end: hash", "#", {{"#", kKindHash}}},
    {"end: hash dollar", "#$", {{"#", kKindHash}, {"$", kKindDollar}}},
    {"end: char constant", "#$1f", {{"#$1f", kKindCharConstant}}},
    {"end: closed string", "'ab'", {{"'ab'", kKindStringLiteral}}},
    {"end: unterminated string", "x 'ab\n c", {{"x", I}, {"'ab\n c", kKindStringLiteral}}},
    {"end: string ending in a doubled quote", "'ab''", {{"'ab''", kKindStringLiteral}}},
    {"end: unterminated brace comment", "{ab\n  ", {{"{ab\n  ", kKindBlockComment}}},
    {"end: unterminated paren comment", "(*ab*", {{"(*ab*", kKindBlockComment}}},
    {"end: paren comment opener", "(*", {{"(*", kKindBlockComment}}},
    {"end: line comment without line feed", "//x ", {{"//x ", kKindLineComment}}},
    {"end: symbols that wait for a second character", "< > : ( / .",
     {{"<", kKindLess}, {">", kKindGreater}, {":", kKindColon}, {"(", kKindLeftParen}, {"/", kKindSlash},
      {".", kKindPeriod}}},
    {"end: stray byte", "x!", {{"x", I}, {"!", kKindStray}}},
    {"end: carriage return", "x\r", {{"x", I}}},
    {"empty input", "", {}},
    {"white space only", " \t\r ", {}},
};
// clang-format on

TEST(Scanner, DeliversTheTokensOfEachCase) {
  for (const Case& c : kCases) {
    // Names the case in each failure message, as all cases share one loop. A failed ASSERT below
    // leaves the whole test, so the cases after it do not run; a failed EXPECT lets them go on.
    SCOPED_TRACE(c.name);
    // ScanNext works on mutable characters, so it gets a copy and c.input stays intact for the
    // comparison at the end.
    std::string buffer = c.input;
    char* position = buffer.data();
    char* const end = buffer.data() + buffer.size();
    std::vector<Expected> got;
    std::string spans;
    ScanResult r;
    // Starts at the buffer, so the first span must begin there even when the input opens with
    // white space.
    char* previousEnd = buffer.data();
    while (ScanNext(position, end, r)) {
      // The white space before a token belongs to its span. In "a\rb\r\r\n " the token b has its
      // text at offset 2 but its span at 1, and the newline token has its text at 4 and its span
      // at 3.
      ASSERT_EQ(r.SpanStart, previousEnd) << "span not adjacent to the previous token";
      ASSERT_LE(r.SpanStart, r.TextStart);
      // Strictly less: an empty token would leave the position where it was, and the loop might
      // never end.
      ASSERT_LT(r.TextStart, r.TextEnd);
      ASSERT_EQ(position, r.TextEnd);
      previousEnd = r.TextEnd;
      got.push_back({std::string(r.TextStart, r.TextEnd), r.Kind});
      spans.append(r.SpanStart, r.TextEnd);
    }
    // White space after the last token yields no token but must still be consumed, so the position
    // reaches the end for " \t\r " too.
    EXPECT_EQ(position, end);
    EXPECT_EQ(got, c.tokens);
    // Nothing but blanks, tabs and lone carriage returns is left out.
    ASSERT_LE(spans.size(), c.input.size());
    EXPECT_EQ(spans, c.input.substr(0, spans.size()));
    // The line feed is missing from this set on purpose: it always belongs to a token, so one left
    // over at the end is a failure.
    EXPECT_EQ(c.input.find_first_not_of(" \t\v\f\r", spans.size()), std::string::npos);
  }
}

TEST(Scanner, RecognisesEveryKeywordWithoutRegardToCase) {
  // Relies on the keyword kinds being numbered from 1 to kKeywordCount without a gap; a number
  // without a spelling stops the test at the next check.
  for (int k = 1; k <= kKeywordCount; ++k) {
    std::string word(KeywordSpelling(static_cast<TokenKind>(k)));
    ASSERT_FALSE(word.empty()) << k;
    std::string upper = word, mixed = word;
    // Subtracting 32 turns 'b' (98) into 'B' (66). This holds for the letters a to z only, so the
    // spellings must consist of lower-case letters.
    for (char& ch : upper) ch = static_cast<char>(ch - 32);
    mixed[0] = static_cast<char>(mixed[0] - 32);
    for (const std::string& w : {word, upper, mixed}) EXPECT_EQ(ClassifyWord(w.data(), w.size()), k) << w;
    // A keyword with a letter added must not match on its beginning. This assumes that no keyword
    // is another one followed by x.
    std::string longer = word + "x";
    EXPECT_EQ(ClassifyWord(longer.data(), longer.size()), kKindIdentifier) << longer;
    std::string shorter = word.substr(0, word.size() - 1);
    // A keyword less its last letter may itself be a keyword, so a match is allowed here. The
    // spelling of the returned kind must then equal the shortened word, which fails if the longer
    // keyword was returned for it.
    if (!shorter.empty() && ClassifyWord(shorter.data(), shorter.size()) != kKindIdentifier) {
      EXPECT_EQ(KeywordSpelling(ClassifyWord(shorter.data(), shorter.size())), shorter);
    }
  }
  // Words close to keywords, such as "beg" for "begin", and plain names must all fall back to the
  // identifier kind.
  for (const char* w : {"x", "beg", "Integers", "writeln", "_", "initializations", "resourcestrings"})
    EXPECT_EQ(ClassifyWord(w, std::strlen(w)), kKindIdentifier) << w;
}

// Token's constructor takes its class from this mapping when it is given kClassFromKind, and
// Token::Output chooses its path by class, so a change here alters how tokens are written.
TEST(Scanner, ClassFollowsFromKind) {
  EXPECT_EQ(ClassFromKind(kKindBegin), kClassKeyword);
  EXPECT_EQ(ClassFromKind(kKindReintroduce), kClassKeyword);
  EXPECT_EQ(ClassFromKind(kKindPlus), kClassSymbol);
  // As a symbol, a string literal is kept out of the keyword case conversion.
  EXPECT_EQ(ClassFromKind(kKindStringLiteral), kClassSymbol);
  EXPECT_EQ(ClassFromKind(kKindNotEqual), kClassSymbol);
  EXPECT_EQ(ClassFromKind(kKindLineComment), kClassComment);
  EXPECT_EQ(ClassFromKind(kKindBlockComment), kClassComment);
  // Stray bytes share the comment class but not the block comment kind, so Token::OutputSpecial
  // writes them whole instead of indenting them line by line.
  EXPECT_EQ(ClassFromKind(kKindStray), kClassComment);
  EXPECT_EQ(ClassFromKind(kKindNewline), kClassNewline);
  EXPECT_EQ(ClassFromKind(kKindIdentifier), kClassIdentifier);
}

}  // namespace
}  // namespace engine
