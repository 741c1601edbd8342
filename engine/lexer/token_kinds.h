/*
 * Numbers the token kinds and derives each token's class from that number at compile time. Derive
 * holds the rule, MakeClassTable runs it for each of the 256 values a kind can take, and
 * ClassFromKind then only indexes the finished table. The numeric order carries meaning: keywords
 * fill 1 up to kKeywordCount without a gap, and a higher kind is a symbol unless Derive names it
 * as an exception. Renumbering a kind can therefore move it to another class without any compile
 * error.
 */
#pragma once
// Token kinds and classes. Every token carries a kind (what it is) and a
// class (the coarse group the parser and the output switch on); the class
// follows from the kind.

#include <cstdint>
#include <string_view>

namespace engine {

using TokenKind = std::uint8_t;
using TokenClass = std::uint8_t;

// Classes.
inline constexpr TokenClass kClassKeyword = 1;     // kinds 1..122
inline constexpr TokenClass kClassSymbol = 2;      // symbols, constants, strings
// Plain numbers have no kind of their own: they share kKindIdentifier, the one kind that yields
// this class, so code that must tell 12 from x has to look at the text.
inline constexpr TokenClass kClassIdentifier = 3;  // identifiers and numbers
// Equal to kKindNewline, the one kind that yields it. Kinds and classes are aliases of the same
// byte type, so mixing them up compiles; here the numbers agree, while for a block comment the
// kind is 178 and the class 201.
inline constexpr TokenClass kClassNewline = 200;
inline constexpr TokenClass kClassComment = 201;
// A request rather than a class: Derive returns it for no kind, so it can't be mistaken for a
// derived class. A GeneratedToken built with kKindIdentifier and this argument ends up with
// kClassIdentifier.
inline constexpr TokenClass kClassFromKind = 203;  // constructor argument: derive the class

// Keywords, 1..122. Directive words and predefined type names are keywords
// too: a variable called Index is keyword kKindIndex.
inline constexpr TokenKind kKindAbsolute = 1;
inline constexpr TokenKind kKindAbstract = 2;
inline constexpr TokenKind kKindAnd = 3;
inline constexpr TokenKind kKindArray = 4;
inline constexpr TokenKind kKindAs = 5;
inline constexpr TokenKind kKindAsm = 6;
inline constexpr TokenKind kKindAssembler = 7;
inline constexpr TokenKind kKindAt = 8;
inline constexpr TokenKind kKindAutomated = 9;
inline constexpr TokenKind kKindBegin = 10;
inline constexpr TokenKind kKindCase = 11;
inline constexpr TokenKind kKindCdecl = 12;
inline constexpr TokenKind kKindClass = 13;
inline constexpr TokenKind kKindConst = 14;
inline constexpr TokenKind kKindConstructor = 15;
inline constexpr TokenKind kKindDefault = 16;
inline constexpr TokenKind kKindDestructor = 17;
inline constexpr TokenKind kKindDispid = 18;
inline constexpr TokenKind kKindDiv = 19;
inline constexpr TokenKind kKindDo = 20;
inline constexpr TokenKind kKindDownto = 21;
inline constexpr TokenKind kKindDynamic = 22;
inline constexpr TokenKind kKindElse = 23;
inline constexpr TokenKind kKindEnd = 24;
inline constexpr TokenKind kKindExcept = 25;
inline constexpr TokenKind kKindExports = 26;
inline constexpr TokenKind kKindExternal = 27;
inline constexpr TokenKind kKindFile = 28;
inline constexpr TokenKind kKindFinalization = 29;
inline constexpr TokenKind kKindFinally = 30;
inline constexpr TokenKind kKindFor = 31;
inline constexpr TokenKind kKindForward = 32;
inline constexpr TokenKind kKindFunction = 33;
inline constexpr TokenKind kKindGoto = 34;
inline constexpr TokenKind kKindIf = 35;
inline constexpr TokenKind kKindImplementation = 36;
inline constexpr TokenKind kKindIn = 37;
inline constexpr TokenKind kKindIndex = 38;
inline constexpr TokenKind kKindInherited = 39;
inline constexpr TokenKind kKindInitialization = 40;
inline constexpr TokenKind kKindInline = 41;
inline constexpr TokenKind kKindInterface = 42;
inline constexpr TokenKind kKindIs = 43;
inline constexpr TokenKind kKindLabel = 44;
inline constexpr TokenKind kKindLibrary = 45;
inline constexpr TokenKind kKindMessage = 46;
inline constexpr TokenKind kKindMod = 47;
inline constexpr TokenKind kKindName = 48;
inline constexpr TokenKind kKindNil = 49;
inline constexpr TokenKind kKindNot = 50;
// Stands after kKindNot although its spelling sorts before it, as kKindWith does after kKindWrite.
// The numbers up to kKindXor are thus nearly but not strictly alphabetical, and a binary search by
// spelling can't run over them in kind order.
inline constexpr TokenKind kKindNodefault = 51;
inline constexpr TokenKind kKindObject = 52;
inline constexpr TokenKind kKindOf = 53;
inline constexpr TokenKind kKindOn = 54;
inline constexpr TokenKind kKindOr = 55;
inline constexpr TokenKind kKindOverride = 56;
inline constexpr TokenKind kKindPacked = 57;
inline constexpr TokenKind kKindPascal = 58;
inline constexpr TokenKind kKindPrivate = 59;
inline constexpr TokenKind kKindProcedure = 60;
inline constexpr TokenKind kKindProgram = 61;
inline constexpr TokenKind kKindProperty = 62;
inline constexpr TokenKind kKindProtected = 63;
inline constexpr TokenKind kKindPublic = 64;
inline constexpr TokenKind kKindPublished = 65;
inline constexpr TokenKind kKindRaise = 66;
inline constexpr TokenKind kKindRead = 67;
inline constexpr TokenKind kKindRecord = 68;
inline constexpr TokenKind kKindRegister = 69;
inline constexpr TokenKind kKindRepeat = 70;
inline constexpr TokenKind kKindResident = 71;
inline constexpr TokenKind kKindSet = 72;
inline constexpr TokenKind kKindShl = 73;
inline constexpr TokenKind kKindShr = 74;
inline constexpr TokenKind kKindStdcall = 75;
inline constexpr TokenKind kKindStored = 76;
inline constexpr TokenKind kKindString = 77;  // the keyword; a literal is kKindStringLiteral
inline constexpr TokenKind kKindThen = 78;
inline constexpr TokenKind kKindThreadvar = 79;
inline constexpr TokenKind kKindTo = 80;
inline constexpr TokenKind kKindTry = 81;
inline constexpr TokenKind kKindType = 82;
inline constexpr TokenKind kKindUnit = 83;
inline constexpr TokenKind kKindUntil = 84;
inline constexpr TokenKind kKindUses = 85;
inline constexpr TokenKind kKindVar = 86;
inline constexpr TokenKind kKindVirtual = 87;
inline constexpr TokenKind kKindWhile = 88;
inline constexpr TokenKind kKindWrite = 89;
inline constexpr TokenKind kKindWith = 90;
inline constexpr TokenKind kKindXor = 91;
// The alphabet starts again here and runs to kKindWordbool; the keywords from kKindDispinterface
// on follow no alphabetical order.
inline constexpr TokenKind kKindBoolean = 92;
inline constexpr TokenKind kKindByte = 93;
inline constexpr TokenKind kKindBytebool = 94;
inline constexpr TokenKind kKindCardinal = 95;
inline constexpr TokenKind kKindChar = 96;
inline constexpr TokenKind kKindComp = 97;
inline constexpr TokenKind kKindCurrency = 98;
inline constexpr TokenKind kKindDouble = 99;
inline constexpr TokenKind kKindExtended = 100;
inline constexpr TokenKind kKindInteger = 101;
inline constexpr TokenKind kKindLongbool = 102;
inline constexpr TokenKind kKindLongint = 103;
// Sits among the predefined type names without being one, so the range kKindBoolean to
// kKindWordbool is no test for a type name.
inline constexpr TokenKind kKindOut = 104;
inline constexpr TokenKind kKindReal = 105;
inline constexpr TokenKind kKindShortint = 106;
inline constexpr TokenKind kKindSingle = 107;
inline constexpr TokenKind kKindSmallint = 108;
inline constexpr TokenKind kKindVariant = 109;
inline constexpr TokenKind kKindWord = 110;
inline constexpr TokenKind kKindWordbool = 111;
inline constexpr TokenKind kKindDispinterface = 112;
inline constexpr TokenKind kKindReadonly = 113;
inline constexpr TokenKind kKindWriteonly = 114;
inline constexpr TokenKind kKindSafecall = 115;
inline constexpr TokenKind kKindNear = 116;
inline constexpr TokenKind kKindFar = 117;
inline constexpr TokenKind kKindResourcestring = 118;
inline constexpr TokenKind kKindExport = 119;
inline constexpr TokenKind kKindImplements = 120;
inline constexpr TokenKind kKindOverload = 121;
inline constexpr TokenKind kKindReintroduce = 122;
// Equals the highest keyword kind because the keywords count up from 1 without gaps; Derive and
// IsKeywordKind both use it as the upper bound. A new keyword has to take the next number, 123,
// and raise this constant with it, or Derive would class it as a symbol.
inline constexpr TokenKind kKeywordCount = 122;

// Symbols, constants, strings and comments.
inline constexpr TokenKind kKindPlus = 150;          // +
inline constexpr TokenKind kKindMinus = 151;         // -
inline constexpr TokenKind kKindStar = 152;          // *
inline constexpr TokenKind kKindSlash = 153;         // /
inline constexpr TokenKind kKindEqual = 154;         // =
inline constexpr TokenKind kKindLess = 155;          // <
inline constexpr TokenKind kKindGreater = 156;       // >
inline constexpr TokenKind kKindLeftBracket = 157;   // [
inline constexpr TokenKind kKindRightBracket = 158;  // ]
inline constexpr TokenKind kKindPeriod = 159;        // .
inline constexpr TokenKind kKindComma = 160;         // ,
inline constexpr TokenKind kKindLeftParen = 161;     // (
inline constexpr TokenKind kKindRightParen = 162;    // )
inline constexpr TokenKind kKindColon = 163;         // :
inline constexpr TokenKind kKindSemicolon = 164;     // ;
inline constexpr TokenKind kKindCaret = 165;         // ^
inline constexpr TokenKind kKindAtSign = 166;        // @
// A run of bytes the language has no use for outside strings and comments
// ("!", '"', "?", control characters, bytes above 127). They are kept as a
// token of the comment class, so parsing passes over them and the output
// still writes them.
inline constexpr TokenKind kKindStray = 167;
inline constexpr TokenKind kKindRightBrace = 168;     // } outside a comment
inline constexpr TokenKind kKindDollar = 169;         // $ not starting a hex constant
inline constexpr TokenKind kKindHash = 170;           // # not starting a char constant
inline constexpr TokenKind kKindLessEqual = 171;      // <=
inline constexpr TokenKind kKindGreaterEqual = 172;   // >=
inline constexpr TokenKind kKindAssign = 173;         // :=
inline constexpr TokenKind kKindRange = 174;          // ..
// Constants get no class of their own: 175 lies above kKeywordCount and is none of Derive's
// exceptions, so the class is kClassSymbol, as for an operator.
inline constexpr TokenKind kKindCharConstant = 175;   // #13, #$0D, $FF
inline constexpr TokenKind kKindStringLiteral = 176;  // 'text'
// Since the line feed belongs to the comment, the token ends its line by itself and no
// kKindNewline token follows for that line feed.
inline constexpr TokenKind kKindLineComment = 177;    // // up to and including the line feed
inline constexpr TokenKind kKindBlockComment = 178;   // { } or (* *), and collapsed inactive regions
inline constexpr TokenKind kKindNotEqual = 179;       // <>
inline constexpr TokenKind kKindNewline = 200;        // LF or CR LF
inline constexpr TokenKind kKindIdentifier = 202;     // identifiers and numbers

// Conditional directives of a block comment.
using Directive = std::uint8_t;
inline constexpr Directive kDirectiveNone = 0;
inline constexpr Directive kDirectiveDefine = 1;
inline constexpr Directive kDirectiveUndef = 2;
inline constexpr Directive kDirectiveIfdef = 3;
inline constexpr Directive kDirectiveIfndef = 4;
// The tests expect {$ELSEIF X} to give this code too, since the directive word is matched by its
// beginning.
inline constexpr Directive kDirectiveElse = 5;
inline constexpr Directive kDirectiveEndif = 6;

namespace kind_detail {
// The exceptions have to be tested before the last line, because they all lie above kKeywordCount
// and would come out as symbols there. So 178 gives kClassComment, 200 gives kClassNewline, 150
// falls through to kClassSymbol and 13 to kClassKeyword.
constexpr TokenClass Derive(int kind) {
  if (kind == kKindLineComment || kind == kKindBlockComment || kind == kKindStray) return kClassComment;
  if (kind == kKindNewline) return kClassNewline;
  if (kind == kKindIdentifier) return kClassIdentifier;
  return kind > kKeywordCount ? kClassSymbol : kClassKeyword;
}
// Wraps the array because a function can't return a bare one. With 256 entries each value of a
// TokenKind is a valid index, so the look-up needs no range check.
struct ClassTable {
  TokenClass of[256];
};
constexpr ClassTable MakeClassTable() {
  ClassTable t{};
  // The counter is an int on purpose: a TokenKind would wrap from 255 to 0 and never reach 256,
  // and the loop would not end.
  for (int k = 0; k < 256; ++k) t.of[k] = Derive(k);
  return t;
}
// Built by the compiler, so it is ready before any static constructor runs and costs no start-up
// work.
inline constexpr ClassTable kClassOfKind = MakeClassTable();
}  // namespace kind_detail

// The class a kind belongs to (one table look-up: every token asks).
constexpr TokenClass ClassFromKind(TokenKind kind) { return kind_detail::kClassOfKind.of[kind]; }

// The lower bound matters: kind 0 is refused here, although its entry in the class table is
// kClassKeyword.
constexpr bool IsKeywordKind(TokenKind kind) { return kind >= 1 && kind <= kKeywordCount; }

// The keyword's spelling in lower case; empty for any other kind.
std::string_view KeywordSpelling(TokenKind kind);

}  // namespace engine
