// How formal parameter lists are read.

#include <gtest/gtest.h>

#include "engine/constructs/types/formal_parameters.h"
#include "engine/tree/tree_test_support.h"
#include "engine/tree/termination_sets.h"

namespace engine {
namespace {

using testing::CheckErrors;
using testing::CheckTrees;

TEST(FormalParameterParse, Sections) {
  // The list stops at its closing paren and ignores the set, so kNoSet will do. The last column is
  // the next token: ";" in the first row, nothing where the text ends with the paren. "var Buffer"
  // has no type and its semicolon goes back to the list; in "array of const" the const counts as
  // the one-token element type.
  CheckTrees<FormalParameterList>({
      {"(A, B: Integer; var S: string; const P: Pointer; out R: TRect);", kNoSet,
       "FormalParameterList(( FormalParameterTypeSection(IdentifierList(A , B) : Integer) ; "
       "FormalParameterTypeSection(var IdentifierList(S) : string) ; "
       "FormalParameterTypeSection(const IdentifierList(P) : Pointer) ; "
       "FormalParameterTypeSection(out IdentifierList(R) : TRect) ))",
       ";"},
      {"(var Buffer; Count: Integer)", kNoSet,
       "FormalParameterList(( FormalParameterTypeSection(var IdentifierList(Buffer)) ; "
       "FormalParameterTypeSection(IdentifierList(Count) : Integer) ))",
       ""},
      {"(const Args: array of const)", kNoSet,
       "FormalParameterList(( FormalParameterTypeSection(const IdentifierList(Args) : array of const) ))", ""},
      {"(Items: array\n of TPoint)", kNoSet,
       "FormalParameterList(( FormalParameterTypeSection(IdentifierList(Items) : array \\n of TPoint) ))", ""},
      {"(A,\n  B: Integer)", kNoSet,
       "FormalParameterList(( FormalParameterTypeSection(IdentifierList(A , \\n B) : Integer) ))", ""},
  });
  // Both ways out leave the bracket unread: the typed section stops before it, the untyped one
  // reads it and gives it back.
  CheckTrees<FormalParameterTypeSection>({
      {"Index: Integer]", kCloseBracketOrSemicolon,
       "FormalParameterTypeSection(IdentifierList(Index) : Integer)", "]"},
      {"const A, B]", kCloseBracketOrSemicolon, "FormalParameterTypeSection(const IdentifierList(A , B))", "]"},
  });
}

TEST(FormalParameterParse, OnlyTheTwoListSetsAreAccepted) {
  // The set is checked before the section reads its names, so even well-formed text fails.
  CheckErrors<FormalParameterTypeSection>({
      {"A: Integer;", kSemicolonSet,
       "Parser Error in <Formal Parameter Type Section>, invalid closing set as parameter."},
      {"A: Integer)", kNoSet, "Parser Error in <Formal Parameter Type Section>, invalid closing set as parameter."},
  });
}

TEST(FormalParameterParse, RefusedText) {
  // A type is one token, so "= 0" and the rest of Classes.TList reach the list, which wants a
  // semicolon or the paren. A fixed array fails in the section, where "[" stands in place of the
  // word of. "()" fails in the identifier list, because a section is always read first.
  CheckErrors<FormalParameterList>({
      {"(A: array[0..3] of Byte)", kNoSet,
       "Parsing Error in <Formal Parameter Type Section>, OF expected but not found."},
      {"(X: Integer = 0)", kNoSet,
       "Parsing Error in <Formal Parameter List>, semicolon or closed paren expected but not found."},
      {"(L: Classes.TList)", kNoSet,
       "Parsing Error in <Formal Parameter List>, semicolon or closed paren expected but not found."},
      {"()", kNoSet, "Parsing Error in <Identifier List>, identifier expected but not found."},
      {"(A B)", kNoSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"(A: Integer", kNoSet, "Parsing Error in <Formal Parameter List>, unexpected end of input."},
      {"(A:", kNoSet, "Parsing Error in <Formal Parameter Type Section>, unexpected end of input."},
  });
  // The names may end at a colon, a semicolon or the paren, and "=" is none of these.
  CheckErrors<FormalParameterTypeSection>({
      {"A = 1)", kCloseParenOrSemicolon,
       "Parsing Error in <Identifier List>, unidentifiable token in construct."},
  });
}

}  // namespace
}  // namespace engine
