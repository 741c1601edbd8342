#pragma once
// The numbered sets of token kinds that end a construct's Parse. A caller
// chooses the set that fits the place where the sub-construct stands; the
// sub-construct gives the ending token back so the caller reads it next.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/lexer/token.h"

namespace engine {

enum TerminationSet : int {
  kNoSet = 0,                          // the construct decides its own end
  kCloseParenOrComma = 1,              // ) ,
  kDeclarationStart = 2,               // label const type var threadvar procedure function begin asm
  kSemicolonSet = 3,                   // ;
  kColonSet = 4,                       // :
  kCommaOrCloseBracket = 5,            // , ]
  kEndSet = 6,                         // end
  kCloseParenSet = 7,                  // )
  kEndOrSemicolon = 8,                 // end ;
  kCloseParenOrSemicolon = 9,          // ) ;
  kOfSet = 10,                         // of
  kCommaOrColon = 11,                  // , :
  kEndSemicolonElse = 12,              // end ; else
  kThenSet = 13,                       // then
  kRangeCommaColon = 14,               // .. , :
  kSemicolonOrUntil = 15,              // ; until
  kDoSet = 16,                         // do
  kToOrDownto = 17,                    // to downto
  kCommaOrDo = 18,                     // , do
  kCloseBracketOrSemicolon = 19,       // ] ;
  kCloseParenSemicolonColon = 20,      // ) ; :
  kCloseBracketSemicolonColon = 21,    // ] ; :
  kEqualSemicolonAbsolute = 22,        // = ; absolute
  kRangeSet = 23,                      // ..
  kEndOrVisibility = 24,               // end published public protected private
  kCallingConventionOrSemicolon = 25,  // register pascal cdecl stdcall asm assembler ;
  kFinalizationOrEnd = 26,             // finalization end
  kFinalizationEndSemicolon = 27,      // finalization end ;
  kInterfaceDeclarations = 28,         // const resourcestring type var threadvar procedure
                                       // constructor destructor function class implementation
  kImplementationDeclarations = 29,    // const type var threadvar procedure constructor destructor
                                       // function class initialization finalization begin end
  kSemicolonFinallyExcept = 30,        // ; finally except
  kClassMemberStart = 31,              // class procedure function constructor destructor property
                                       // published public protected private end
  kEqualSet = 32,                      // =
  kSemicolonOrOf = 33,                 // ; of
  kEndSemicolonOf = 34,                // end ; of
  kCloseParenSemicolonOf = 35,         // ) ; of
  kEqualSemicolonAbsoluteOf = 36,      // = ; absolute of
  kCloseBracketSet = 37,               // ]
  kRoutineDirective = 38,              // ; register pascal cdecl stdcall safecall near far export
  kEndOrElse = 39,                     // end else
  kEndSemicolonUntilElse = 40,         // end ; until else
  kFinalizationEndSemicolonElse = 41,  // finalization end ; else
  kSemicolonFinallyExceptElse = 42,    // ; finally except else
  kProgramDeclarations = 43,           // const type var threadvar procedure constructor destructor
                                       // function class exports begin
  kCommaOrSemicolon = 44,              // , ;
};

inline constexpr int kLastTerminationSet = 44;

namespace detail {
// One bit per token kind, one row per set; row 0 is empty.
using KindBits = std::array<std::uint64_t, 4>;
extern const std::array<KindBits, kLastTerminationSet + 1> kTerminationSets;
}  // namespace detail

// Set 0 and numbers outside 1..44 contain nothing.
inline bool InTerminationSet(TokenKind kind, int set) {
  if (set <= 0 || set > kLastTerminationSet) return false;
  return (detail::kTerminationSets[static_cast<std::size_t>(set)][kind >> 6] >> (kind & 63)) & 1u;
}
inline bool InTerminationSet(const Token& token, int set) { return InTerminationSet(token.Kind, set); }

// A set's kinds as a value, for a Parse loop that tests every token against
// the set and a few kinds of its own in one step.
class KindSet {
 public:
  explicit KindSet(int terminationSet) {
    if (terminationSet > 0 && terminationSet <= kLastTerminationSet)
      bits_ = detail::kTerminationSets[static_cast<std::size_t>(terminationSet)];
  }
  KindSet& Add(TokenKind kind) {
    bits_[kind >> 6] |= std::uint64_t{1} << (kind & 63);
    return *this;
  }
  bool Contains(TokenKind kind) const { return (bits_[kind >> 6] >> (kind & 63)) & 1u; }

 private:
  detail::KindBits bits_{};
};

}  // namespace engine
