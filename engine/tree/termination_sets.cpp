/*
 * Fills the table that InTerminationSet and KindSet read: a row of four 64-bit words per set
 * number, with one bit for a token kind. Of turns a list of kinds into a row, BuildSets puts the
 * rows at their numbers, and the result is stored once as a constant. The table is filled during
 * static initialization, so a static initializer in another source file can't count on finding it
 * ready.
 */
#include "engine/tree/termination_sets.h"

#include <initializer_list>

namespace engine {

namespace {

using detail::KindBits;

// The order of the kinds doesn't matter and a kind listed twice sets the same bit again.
KindBits Of(std::initializer_list<TokenKind> kinds) {
  KindBits s{};
  // The upper part of the kind picks the word and the lower six bits the place in it: kind 70
  // gives word 1, bit 6. Four words hold kinds 0 to 255. The one must be 64 bits wide, or shifts
  // past bit 31 would be lost.
  for (TokenKind k : kinds) s[k >> 6] |= std::uint64_t{1} << (k & 63);
  return s;
}

// The indexes must agree with the enum TerminationSet. A row that isn't assigned stays empty, as
// row 0 does on purpose.
std::array<KindBits, kLastTerminationSet + 1> BuildSets() {
  std::array<KindBits, kLastTerminationSet + 1> s{};
  s[1] = Of({kKindRightParen, kKindComma});
  s[2] = Of({kKindLabel, kKindConst, kKindType, kKindVar, kKindThreadvar, kKindProcedure, kKindFunction,
             kKindBegin, kKindAsm});
  s[3] = Of({kKindSemicolon});
  s[4] = Of({kKindColon});
  s[5] = Of({kKindComma, kKindRightBracket});
  s[6] = Of({kKindEnd});
  s[7] = Of({kKindRightParen});
  s[8] = Of({kKindEnd, kKindSemicolon});
  s[9] = Of({kKindRightParen, kKindSemicolon});
  s[10] = Of({kKindOf});
  s[11] = Of({kKindComma, kKindColon});
  s[12] = Of({kKindEnd, kKindSemicolon, kKindElse});
  s[13] = Of({kKindThen});
  s[14] = Of({kKindRange, kKindComma, kKindColon});
  s[15] = Of({kKindSemicolon, kKindUntil});
  s[16] = Of({kKindDo});
  s[17] = Of({kKindTo, kKindDownto});
  s[18] = Of({kKindComma, kKindDo});
  s[19] = Of({kKindRightBracket, kKindSemicolon});
  s[20] = Of({kKindRightParen, kKindSemicolon, kKindColon});
  s[21] = Of({kKindRightBracket, kKindSemicolon, kKindColon});
  s[22] = Of({kKindEqual, kKindSemicolon, kKindAbsolute});
  s[23] = Of({kKindRange});
  s[24] = Of({kKindEnd, kKindPublished, kKindPublic, kKindProtected, kKindPrivate});
  s[25] = Of({kKindRegister, kKindPascal, kKindCdecl, kKindStdcall, kKindAsm, kKindAssembler, kKindSemicolon});
  s[26] = Of({kKindFinalization, kKindEnd});
  s[27] = Of({kKindFinalization, kKindEnd, kKindSemicolon});
  s[28] = Of({kKindConst, kKindResourcestring, kKindType, kKindVar, kKindThreadvar, kKindProcedure,
              kKindConstructor, kKindDestructor, kKindFunction, kKindClass, kKindImplementation});
  s[29] = Of({kKindConst, kKindType, kKindVar, kKindThreadvar, kKindProcedure, kKindConstructor,
              kKindDestructor, kKindFunction, kKindClass, kKindInitialization, kKindFinalization, kKindBegin,
              kKindEnd});
  s[30] = Of({kKindSemicolon, kKindFinally, kKindExcept});
  s[31] = Of({kKindClass, kKindProcedure, kKindFunction, kKindConstructor, kKindDestructor, kKindProperty,
              kKindPublished, kKindPublic, kKindProtected, kKindPrivate, kKindEnd});
  s[32] = Of({kKindEqual});
  // Sets 33 to 36 are sets 3, 8, 9 and 22 with "of" added.
  s[33] = Of({kKindSemicolon, kKindOf});
  s[34] = Of({kKindEnd, kKindSemicolon, kKindOf});
  s[35] = Of({kKindRightParen, kKindSemicolon, kKindOf});
  s[36] = Of({kKindEqual, kKindSemicolon, kKindAbsolute, kKindOf});
  s[37] = Of({kKindRightBracket});
  s[38] = Of({kKindSemicolon, kKindRegister, kKindPascal, kKindCdecl, kKindStdcall, kKindSafecall, kKindNear,
              kKindFar, kKindExport});
  s[39] = Of({kKindEnd, kKindElse});
  s[40] = Of({kKindEnd, kKindSemicolon, kKindUntil, kKindElse});
  s[41] = Of({kKindFinalization, kKindEnd, kKindSemicolon, kKindElse});
  s[42] = Of({kKindSemicolon, kKindFinally, kKindExcept, kKindElse});
  s[43] = Of({kKindConst, kKindType, kKindVar, kKindThreadvar, kKindProcedure, kKindConstructor,
              kKindDestructor, kKindFunction, kKindClass, kKindExports, kKindBegin});
  s[44] = Of({kKindComma, kKindSemicolon});
  return s;
}

}  // namespace

const std::array<KindBits, kLastTerminationSet + 1> detail::kTerminationSets = BuildSets();

}  // namespace engine
