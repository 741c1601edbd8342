// How structured, record and procedural types are read.

#include <gtest/gtest.h>

#include "engine/constructs/types/procedural_type.h"
#include "engine/constructs/types/record_type.h"
#include "engine/constructs/types/structured_type.h"
#include "engine/constructs/types/type.h"
#include "engine/tree/tree_test_support.h"
#include "engine/tree/termination_sets.h"

namespace engine {
namespace {

using testing::CheckErrors;
using testing::CheckTrees;

// Each row holds the source, the termination set, the expected tree and the text of the token left
// for the caller. In the row "class // later" the look-ahead passes the comment to find the ";"
// but reads nothing, so the comment itself is what is left. When "of" follows instead, as in
// "class\n{c} of", the newline and comment end up inside the ClassReferenceType, which reads on
// from "class".
TEST(StructuredTypeParse, ArraysSetsFilesAndTheEntryToClasses) {
  // Starting from Type rather than StructuredType also checks that the first keyword is routed to
  // the right construct.
  CheckTrees<Type>({
      {"packed array[0..255] of Byte;", kSemicolonSet,
       "Type(StructuredType(packed ArrayType(array [ OrdinalType(Expression(0) .. Expression(255)) ] of "
       "Type(OrdinalType(Byte)))))",
       ";"},
      {"array[Boolean, 1..3] of Char;", kSemicolonSet,
       "Type(StructuredType(ArrayType(array [ OrdinalType(Boolean) , OrdinalType(Expression(1) .. Expression(3)) ] "
       "of Type(OrdinalType(Char)))))",
       ";"},
      {"array[TColor] of string;", kSemicolonSet,
       "Type(StructuredType(ArrayType(array [ OrdinalType(TColor) ] of Type(StringType(string)))))", ";"},
      {"array [1..2]\n  of\n  TFoo = nil", kEqualSemicolonAbsolute,
       "Type(StructuredType(ArrayType(array [ OrdinalType(Expression(1) .. Expression(2)) ] \\n of \\n "
       "Type(TFoo))))",
       "="},
      {"class;", kSemicolonSet, "Type(StructuredType(class))", ";"},
      {"class // later\n;", kSemicolonSet, "Type(StructuredType(class))", "// later\n"},
      {"class of TNode;", kSemicolonSet, "Type(StructuredType(ClassReferenceType(class of TNode)))", ";"},
      {"class\n{c} of\n TNode;", kSemicolonSet,
       "Type(StructuredType(ClassReferenceType(class \\n {c} of \\n TNode)))", ";"},
      {"set of 'a'..'z';", kSemicolonSet,
       "Type(StructuredType(SetType(set of OrdinalType(Expression('a') .. Expression('z' ;')))))", ";"},
      {"set of TColor;", kSemicolonSet, "Type(StructuredType(SetType(set of OrdinalType(TColor))))", ";"},
      {"file;", kSemicolonSet, "Type(StructuredType(FileType(file)))", ";"},
      {"file of TRec;", kSemicolonSet, "Type(StructuredType(FileType(file of TRec)))", ";"},
      // The component type is one token: "[" is left to the caller.
      {"file of array[", kSemicolonSet, "Type(StructuredType(FileType(file of array)))", "["},
      {"packed record end;", kSemicolonSet, "Type(StructuredType(packed RecordType(record end)))", ";"},
  });
}

// The title in a message is that of the construct that was asking for the token. ArrayType is the
// exception: it asks under the title "Type", so "array[1..2]" with nothing behind it names Type,
// while "set" alone names Set Type. "class" alone fails in the look-ahead of StructuredType, but
// "class of" has already been handed on and fails in the class reference.
TEST(StructuredTypeParse, RefusedText) {
  // In "array[Byte)" the index type is complete with the keyword Byte, whatever follows it, so it
  // is the array that meets the ")" and refuses it.
  CheckErrors<Type>({
      {"array of Integer;", kSemicolonSet, "Parsing Error in <Array Type>, open brace token expected but not found."},
      {"array[Byte) of", kSemicolonSet,
       "Parsing Error in <Array Type>, comma or closed brace token expected but not found."},
      {"array[1..2] Integer", kSemicolonSet,
       "Parsing Error in <Array Type>, of keyword token expected but not found."},
      {"array[1..2]", kSemicolonSet, "Parsing Error in <Type>, unexpected end of input."},
      {"packed packed record", kSemicolonSet, "Parsing Error in <Structured Type>, unidentifiable token in construct."},
      {"packed TFoo;", kSemicolonSet, "Parsing Error in <Structured Type>, unidentifiable token in construct."},
      {"packed", kSemicolonSet, "Parsing Error in <Structured Type>, unexpected end of input."},
      {"class", kSemicolonSet, "Parsing Error in <Structured Type>, unexpected end of input."},
      {"set TColor;", kSemicolonSet, "Parsing Error in <Set Type>, OF token expected but not found."},
      {"set", kSemicolonSet, "Parsing Error in <Set Type>, unexpected end of input."},
      {"file Integer;", kSemicolonSet, "Parsing Error in <File Type>, unidentifiable token in construct."},
      {"file of", kSemicolonSet, "Parsing Error in <File Type>, unexpected end of input."},
      {"class of", kSemicolonSet, "Parsing Error in <Class Reference Type>, unexpected end of input."},
  });
}

// An empty record has no FieldList child at all, whereas the empty parentheses of a variant hold
// an empty FieldList. Newlines go to the construct that is reading when they turn up: one straight
// after "record" is the record's, one after the last ";" the field list's. A label range such as
// 'a'..'z' stays a single Expression, unlike the subrange of an OrdinalType, which is split into
// two Expressions around the "..".
TEST(RecordTypeParse, FieldsAndVariantParts) {
  // The set is kNoSet because a record stops after its own "end"; the first row shows that the ";"
  // behind it is not taken.
  CheckTrees<RecordType>({
      {"record end;", kNoSet, "RecordType(record end)", ";"},
      {"record a, b: Integer; s: string[10] end", kNoSet,
       "RecordType(record FieldList(FieldListIdListWithType(IdentifierList(a , b) : Type(OrdinalType(Integer))) ; "
       "FieldListIdListWithType(IdentifierList(s) : Type(StringType(string [ Expression(10) ])))) end)",
       ""},
      {"record a: Integer;\nend", kNoSet,
       "RecordType(record FieldList(FieldListIdListWithType(IdentifierList(a) : Type(OrdinalType(Integer))) ; "
       "\\n) end)",
       ""},
      {"record a, b: Integer; case Kind: Byte of 0: (x: Char); 1: () end", kNoSet,
       "RecordType(record FieldList(FieldListIdListWithType(IdentifierList(a , b) : Type(OrdinalType(Integer))) ; "
       "VariantPart(case Kind : OrdinalType(Byte) of Variant(Expression(0) : ( "
       "FieldList(FieldListIdListWithType(IdentifierList(x) : Type(OrdinalType(Char)))) )) ; "
       "Variant(Expression(1) : ( FieldList() )))) end)",
       ""},
      // A ";" after the last variant is the field list's.
      {"record case Integer of 0: (i: Integer); 1: (c: Char); end", kNoSet,
       "RecordType(record FieldList(VariantPart(case OrdinalType(Integer) of Variant(Expression(0) : ( "
       "FieldList(FieldListIdListWithType(IdentifierList(i) : Type(OrdinalType(Integer)))) )) ; "
       "Variant(Expression(1) : ( FieldList(FieldListIdListWithType(IdentifierList(c) : "
       "Type(OrdinalType(Char)))) ))) ;) end)",
       ""},
      {"record case TKind of A, B: (); 'a'..'z': () end", kNoSet,
       "RecordType(record FieldList(VariantPart(case OrdinalType(TKind) of "
       "Variant(Expression(A) , Expression(B) : ( FieldList() )) ; "
       "Variant(Expression('a' .. 'z') : ( FieldList() )))) end)",
       ""},
      // A variant part nested in a variant.
      {"record case Byte of 0: (case Boolean of True: (); False: ()) end", kNoSet,
       "RecordType(record FieldList(VariantPart(case OrdinalType(Byte) of Variant(Expression(0) : ( "
       "FieldList(VariantPart(case OrdinalType(Boolean) of Variant(Expression(True) : ( FieldList() )) ; "
       "Variant(Expression(False) : ( FieldList() )))) )))) end)",
       ""},
      // Newlines and comments between two variants are the variant part's,
      // so they stay ahead of the ";"; those after the last variant are the
      // field list's.
      {"record case Byte of 0: () {a}\n; 1: () {b}\n; end", kNoSet,
       "RecordType(record FieldList(VariantPart(case OrdinalType(Byte) of Variant(Expression(0) : ( FieldList() )) "
       "{a} \\n ; Variant(Expression(1) : ( FieldList() ))) {b} \\n ;) end)",
       ""},
      {"record\n  case // tag\n  Byte of\n  0: ()\nend", kNoSet,
       "RecordType(record \\n FieldList(VariantPart(case // tag\n OrdinalType(Byte) of \\n "
       "Variant(Expression(0) : ( FieldList() ))) \\n) end)",
       ""},
      {"record F: function: Integer; end", kNoSet,
       "RecordType(record FieldList(FieldListIdListWithType(IdentifierList(F) : "
       "Type(ProceduralType(function : Expression(Integer ;')))) ~;) end)",
       ""},
      {"record F: function: Integer end", kNoSet,
       "RecordType(record FieldList(FieldListIdListWithType(IdentifierList(F) : "
       "Type(ProceduralType(function : Expression(Integer))))) end)",
       ""},
  });
}

// No field may follow the variant part. In "0: (c: Char); x: Integer; end" the ";" is followed by
// something other than "end", so another variant is read: x becomes its label, the ":" is taken,
// and Integer stands where the "(" should be. Without the ";", as in "(c: Char) x", the field list
// itself refuses the x, since only a ";" or its end may come after a variant.
TEST(RecordTypeParse, RefusedText) {
  // A field list accepts only the end it was built with. Inside a variant that is ")", so the
  // "end" in "(c: Char end" is refused although it would close the record's own list.
  CheckErrors<RecordType>({
      {"record a: Integer b: Integer end", kNoSet,
       "Parsing Error in <Field List>, unidentifiable token encountered in construct."},
      {"record a Integer end", kNoSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"record case Byte of 0: (c: Char); x: Integer; end", kNoSet,
       "Parsing Error in <Variant>, open paren expected but not found."},
      {"record case Byte of 0: (c: Char);", kNoSet, "Parsing Error in <Field List>, unexpected end of input."},
      {"record case Byte of 0: (c: Char) x", kNoSet,
       "Parsing Error in <Field List>, concluding token (1) expected but not found."},
      {"record case Byte 0: ()", kNoSet, "Parsing Error in <Variant Part>, OF token expected but not found."},
      {"record case Kind: Byte 0", kNoSet, "Parsing Error in <Variant Part>, OF token expected but not found."},
      // A tag type that is a name is read as a subrange up to the next "..".
      {"record case TKind 0: ()", kNoSet, "Parsing Error in <Expression>, unexpected end of input."},
      {"record case Byte of 0: (c: Char;", kNoSet, "Parsing Error in <Field List>, unexpected end of input."},
      {"record case Byte of 0: (c: Char end", kNoSet,
       "Parsing Error in <Field List>, unidentifiable token encountered in construct."},
      {"record case", kNoSet, "Parsing Error in <Variant Part>, unexpected end of input."},
      {"record a: Integer", kNoSet, "Parsing Error in <Field List>, unexpected end of input."},
      {"record a:", kNoSet, "Parsing Error in <Field List IdList>, unexpected end of input."},
      {"record", kNoSet, "Parsing Error in <Record Type>, unexpected end of input."},
      {"record case Byte of 0: ()\n", kNoSet, "Parsing Error in <Field List>, unexpected end of input."},
  });
  // Called directly with the set a record would pass. The ";" is followed by x and not by "end",
  // so x begins a second field, and it is the list of names that runs out of input.
  CheckErrors<FieldList>({
      {"a: Integer ; x", kEndSet, "Parsing Error in <Identifier List>, unexpected end of input."},
  });
}

// Calls ParseAdditionalVariant by hand, in the way the field list does, but with nothing except a
// comment and a newline behind the ";".
TEST(VariantPartParse, AnAdditionalVariantNeedsAToken) {
  // The field list calls it only after its look-ahead has seen a token; the
  // end of the input has a message all the same.
  testing::LexerCall call("case Byte of 0: () ; // c\n");
  VariantPart part;
  // With "end" and ";" as its set the variant part stops after its first variant and leaves the
  // ";" unread, so the next token fetched is that ";".
  part.Parse(call.tokens().GetToken(), kEndOrSemicolon);
  Token* semicolon = call.tokens().GetToken();
  // An ASSERT and not an EXPECT, because the call below takes this token as the separator and its
  // result would mean nothing with another one.
  ASSERT_EQ(semicolon->Kind, kKindSemicolon);
  try {
    part.ParseAdditionalVariant(semicolon, kEndOrSemicolon);
    // Reached only when nothing is thrown; without it the test would pass silently in that case.
    ADD_FAILURE();
  } catch (const EngineMessage& m) {
    EXPECT_EQ(m.text(), "Parsing Error in <Type>, unexpected end of input in additional parsing.");
  }
  // What was read before the error stays in the tree: the ";", the comment and the newline are
  // already children of the variant part when the input ends.
  EXPECT_EQ(testing::Describe(part),
            "VariantPart(case OrdinalType(Byte) of Variant(Expression(0) : ( FieldList() )) ; // c\n)");
}

// A ";" may end the type or merely stand before a directive, so the token behind it decides. In
// "procedure; {note} far; x" the first ";" is taken along with far, and the second is left because
// x is no directive. In "procedure; export; x" the first ";" is already left, as export is not
// accepted in that place. The array row shows the caller's set passing through ArrayType and the
// element Type down to the procedural type, which needs it to find the same end.
TEST(ProceduralTypeParse, Tails) {
  // Each source goes on after the type: a ";" makes the type look past it.
  CheckTrees<Type>({
      {"procedure; x", kSemicolonSet, "Type(ProceduralType(procedure))", ";"},
      {"procedure stdcall; x", kSemicolonSet, "Type(ProceduralType(procedure stdcall))", ";"},
      {"procedure(X: Integer); cdecl; x", kSemicolonSet,
       "Type(ProceduralType(procedure FormalParameterList(( FormalParameterTypeSection(IdentifierList(X) : "
       "Integer) )) ; cdecl))",
       ";"},
      {"procedure; {note} far; x", kSemicolonSet, "Type(ProceduralType(procedure ; {note} far))", ";"},
      {"function: Integer; x", kSemicolonSet, "Type(ProceduralType(function : Expression(Integer ;')))", ";"},
      {"function(const S: string): Boolean; stdcall; x", kSemicolonSet,
       "Type(ProceduralType(function FormalParameterList(( FormalParameterTypeSection(const IdentifierList(S) : "
       "string) )) : Expression(Boolean ;') ~; stdcall))",
       ";"},
      {"procedure(Sender: TObject) of object; x", kSemicolonSet,
       "Type(ProceduralType(procedure FormalParameterList(( FormalParameterTypeSection(IdentifierList(Sender) : "
       "TObject) )) of object))",
       ";"},
      {"function: Boolean of object; x", kSemicolonSet,
       "Type(ProceduralType(function : Expression(Boolean) of object))", ";"},
      // After "object" the type ends; "; stdcall" is the caller's.
      {"procedure of object; stdcall; x", kSemicolonSet, "Type(ProceduralType(procedure of object))", ";"},
      {"procedure = nil;", kEqualSemicolonAbsolute, "Type(ProceduralType(procedure))", "="},
      // Without a ";" a directive is part of the result expression.
      {"function: Integer stdcall; x", kSemicolonSet,
       "Type(ProceduralType(function : Expression(Integer stdcall ;')))", ";"},
      {"procedure; export; x", kSemicolonSet, "Type(ProceduralType(procedure))", ";"},
      {"array[1..2] of procedure; far; x", kSemicolonSet,
       "Type(StructuredType(ArrayType(array [ OrdinalType(Expression(1) .. Expression(2)) ] of "
       "Type(ProceduralType(procedure ; far)))))",
       ";"},
  });
}

// The same text "procedure;" is refused for two reasons. With a set of ")" the type meets a ";"
// under a set it does not handle; with a set of ";" it looks for a directive behind the ";" and
// finds the end of the input. That is why the sources of the test above go on with an x.
TEST(ProceduralTypeParse, RefusedText) {
  CheckErrors<Type>({
      {"function;", kSemicolonSet,
       "Parsing Error in <Procedural Type>, parameter list or colon expected but not found."},
      {"procedure of class", kSemicolonSet, "Parsing Error in <Procedural Type>, OBJECT token expected but not found."},
      {"procedure;", kCloseParenSet, "Parsing Error in <Procedural Type>, unrecognized closing set."},
      {"procedure;", kSemicolonSet, "Parsing Error in <Procedural Type>, unexpected end of input."},
      {"procedure", kSemicolonSet, "Parsing Error in <Procedural Type>, unexpected end of input."},
  });
  // Through Type this check could not be reached: Integer would become an OrdinalType, since only
  // "procedure" and "function" lead to a ProceduralType.
  CheckErrors<ProceduralType>({
      {"Integer;", kSemicolonSet,
       "Parsing Error in <Procedural Type>, procedure or function token expected but not found."},
  });
  // A parameter list does not replace the result type. After the ")" only the colon will do, hence
  // a different message from that for "function;", where a "(" would still have been possible.
  CheckErrors<Type>({
      {"function(X: Integer);", kSemicolonSet,
       "Parsing Error in <Procedural Type>, colon token expected but not found."},
  });
}

}  // namespace
}  // namespace engine
