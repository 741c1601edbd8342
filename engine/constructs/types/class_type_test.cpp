// How class types and their fields and methods are read.

#include <gtest/gtest.h>

#include "engine/constructs/types/class_members.h"
#include "engine/constructs/types/class_type.h"
#include "engine/constructs/types/type.h"
#include "engine/tree/tree_test_support.h"
#include "engine/tree/termination_sets.h"

namespace engine {
namespace {

using testing::CheckErrors;
using testing::CheckTrees;

// Each row gives the source text, the terminating set, the expected tree and the token that must
// be read next. In the tree a line break shows as \n and a comment keeps its text, so the rows
// also fix which construct owns them.
TEST(ClassTypeParse, HeritageVisibilityAndMemberLists) {
  // A line break or comment belongs to the construct that reads past it. After "FCount: Integer;"
  // the field is over, so the break lands in the ComponentList; after "procedure Clear;" the
  // method is still looking for a directive, so the break lands in the MethodDefinition.
  // "class(TBase);" has no ComponentList at all, whereas "class(TBase) end;" has an empty one. In
  // "class private public end;" only private gets a list, since end directly after public leaves
  // the loop first.
  CheckTrees<Type>({
      {"class(TBase);", kSemicolonSet, "Type(StructuredType(ClassType(class ( IdentifierList(TBase) ))))", ";"},
      {"class end;", kSemicolonSet, "Type(StructuredType(ClassType(class ComponentList() end)))", ";"},
      {"class\nend;", kSemicolonSet, "Type(StructuredType(ClassType(class \\n ComponentList() end)))", ";"},
      {"class(TBase) end;", kSemicolonSet,
       "Type(StructuredType(ClassType(class ( IdentifierList(TBase) ) ComponentList() end)))", ";"},
      {"class(TA, IB)\n  FCount: Integer;\nprivate\n  FName: string;\n  procedure Clear;\nend;", kSemicolonSet,
       "Type(StructuredType(ClassType(class ( IdentifierList(TA , IB) ) \\n "
       "ComponentList(FieldDefinition(IdentifierList(FCount) : Type(OrdinalType(Integer)) ;) \\n) private \\n "
       "ComponentList(FieldDefinition(IdentifierList(FName) : Type(StringType(string)) ;) \\n "
       "MethodDefinition(procedure ProcedureHeading(Clear) ; \\n)) end)))",
       ";"},
      // A visibility keyword right after another leaves an empty list.
      {"class private public end;", kSemicolonSet,
       "Type(StructuredType(ClassType(class private ComponentList() public end)))", ";"},
      {"class property P: Integer read F; end;", kSemicolonSet,
       "Type(StructuredType(ClassType(class ComponentList(PropertyDefinition(property P PropertyInterface(: "
       "Integer) PropertySpecifiers(read VariableIdentifier(F)) ;)) end)))",
       ";"},
      {"class F: procedure of object; end;", kSemicolonSet,
       "Type(StructuredType(ClassType(class ComponentList(FieldDefinition(IdentifierList(F) : "
       "Type(ProceduralType(procedure of object)) ;)) end)))",
       ";"},
      {"class // c\n  a, b: Integer;\nend;", kSemicolonSet,
       "Type(StructuredType(ClassType(class // c\n ComponentList(FieldDefinition(IdentifierList(a , b) : "
       "Type(OrdinalType(Integer)) ;) \\n) end)))",
       ";"},
  });
  // The reference ends at its one-token name without looking further, so the semicolon is still
  // unread.
  CheckTrees<ClassReferenceType>({
      {"class of TNode;", kSemicolonSet, "ClassReferenceType(class of TNode)", ";"},
  });
}

TEST(ClassTypeParse, RefusedText) {
  // The order rule is enforced in two places: after a method the field name F is refused by the
  // method's search for directives, after a property by the component list. automated is not a
  // visibility keyword here, so it is read as a field name and procedure is refused behind it. In
  // "class F: Integer; x" the x starts another field and the input ends among its names.
  CheckErrors<Type>({
      // A field after a method: the method takes only directives or a
      // member start after its ";".
      {"class procedure Clear; F: Integer; end;", kSemicolonSet,
       "Parsing Error in <Method Definition>, method directives or end of construct expected but not found."},
      {"class property P: Integer; F: Integer; end;", kSemicolonSet,
       "Parser Error in <Component List>, unable to determine sub-construct from input."},
      {"class(Classes.TList) end;", kSemicolonSet,
       "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"class automated procedure X; end;", kSemicolonSet,
       "Parsing Error in <Identifier List>, unidentifiable token in construct."},
      {"class F: Integer; x", kSemicolonSet, "Parsing Error in <Identifier List>, unexpected end of input."},
      {"class F: Integer; property P: Integer; x", kSemicolonSet,
       "Parser Error in <Component List>, unable to determine sub-construct from input."},
      {"class F: Integer", kSemicolonSet, "Parsing Error in <Field Definition>, unexpected end of input."},
      {"class private", kSemicolonSet, "Parsing Error in <Class Type>, unexpected end of input."},
      {"class(A", kSemicolonSet, "Parsing Error in <Identifier List>, unexpected end of input."},
      {"class of", kSemicolonSet, "Parsing Error in <Class Reference Type>, unexpected end of input."},
  });
  // The second semicolon does not end the member list, so a field starts with it as its name and
  // the following end is refused.
  CheckErrors<ClassType>({
      // Any token but "," starts a name, ";" too.
      {"class F: Integer; ; end", kSemicolonSet, "Parsing Error in <Identifier List>, unidentifiable token in construct."},
  });
  CheckErrors<ClassReferenceType>({
      {"class TNode;", kSemicolonSet, "Parsing Error in <Class Reference Type>, OF token expected but not found."},
  });
}

// The constructs run on their own here, with the sets that ComponentList passes them: its own set
// for fields, the member-start set for methods.
TEST(ClassMemberParse, FieldsAndMethods) {
  // The field takes its semicolon and stops without looking at x. The break after the colon and
  // the comment after Integer are children of the field, not of the type, because the field reads
  // the tokens behind them.
  CheckTrees<FieldDefinition>({
      {"A, B: array[1..2] of TFoo; x", kEndOrVisibility,
       "FieldDefinition(IdentifierList(A , B) : Type(StructuredType(ArrayType(array [ OrdinalType(Expression(1) .. "
       "Expression(2)) ] of Type(TFoo)))) ;)",
       "x"},
      {"A:\n  Integer // c\n; x", kEndOrVisibility,
       "FieldDefinition(IdentifierList(A) : \\n Type(OrdinalType(Integer)) // c\n ;)", "x"},
  });
  // After abstract or override the method returns at once, so even x or stdcall may follow;
  // without them the next token must be in the set. In the last row the search for a further
  // directive passes the break and the comment, so both stay in the method although private is
  // given back.
  CheckTrees<MethodDefinition>({
      {"procedure Clear; end", kClassMemberStart, "MethodDefinition(procedure ProcedureHeading(Clear) ;)", "end"},
      {"class function Make(A: Integer): TFoo; virtual; abstract; x", kClassMemberStart,
       "MethodDefinition(class function FunctionHeading(Make FormalParameterList(( "
       "FormalParameterTypeSection(IdentifierList(A) : Integer) )) : TFoo) ; virtual ; abstract ;)",
       "x"},
      {"constructor Create; virtual; stdcall; override; x", kClassMemberStart,
       "MethodDefinition(constructor ProcedureHeading(Create) ; virtual ; stdcall ; override ;)", "x"},
      // After override the definition is over; the list then meets stdcall.
      {"procedure P; override; stdcall;", kClassMemberStart,
       "MethodDefinition(procedure ProcedureHeading(P) ; override ;)", "stdcall"},
      {"destructor Destroy; override; end", kClassMemberStart,
       "MethodDefinition(destructor ProcedureHeading(Destroy) ; override ;)", "end"},
      {"procedure WMPaint(var M: TMessage); message WM_PAINT; property", kClassMemberStart,
       "MethodDefinition(procedure ProcedureHeading(WMPaint FormalParameterList(( "
       "FormalParameterTypeSection(var IdentifierList(M) : TMessage) ))) ; message WM_PAINT ;)",
       "property"},
      {"procedure P; dynamic; cdecl;\n  // c\nprivate", kClassMemberStart,
       "MethodDefinition(procedure ProcedureHeading(P) ; dynamic ; cdecl ; \\n // c\n)", "private"},
  });
}

TEST(ClassMemberParse, RefusedText) {
  // A field needs its semicolon even directly before end. A missing name list is caught by the
  // field itself, ahead of the identifier list.
  CheckErrors<FieldDefinition>({
      {": Integer;", kEndOrVisibility, "Parsing Error in <Field Definition>, identifier list expected but not found."},
      {"A: Integer end", kEndOrVisibility,
       "Parsing Error in <Field Definition>, semicolon token expected but not found."},
      {"A:", kEndOrVisibility, "Parsing Error in <Field Definition>, unexpected end of input."},
  });
  // overload is no known directive here, and virtual after stdcall comes too late for its slot.
  // The ordinals follow the slots, so cdecl lacks the third semicolon and abstract the fourth.
  // "procedure P;" runs out of input during the search for directives and reports the title String
  // Type, which the method passes to its token reads.
  CheckErrors<MethodDefinition>({
      {"procedure P; overload; end", kClassMemberStart,
       "Parsing Error in <Method Definition>, method directives or end of construct expected but not found."},
      {"procedure P; stdcall; virtual; end", kClassMemberStart,
       "Parsing Error in <Method Definition>, method directives or end of construct expected but not found."},
      {"procedure P; virtual end", kClassMemberStart,
       "Parsing Error in <Method Definition>, second semicolon token expected but not found."},
      {"procedure P; message 1 2", kClassMemberStart,
       "Parsing Error in <Method Definition>, second semicolon token expected but not found."},
      {"procedure P; cdecl end", kClassMemberStart,
       "Parsing Error in <Method Definition>, third semicolon token expected but not found."},
      {"procedure P; abstract end", kClassMemberStart,
       "Parsing Error in <Method Definition>, fourth semicolon token expected but not found."},
      {"procedure P end", kClassMemberStart, "Parsing Error in <Procedure Heading>, unidentifiable token found for construct."},
      {"class property P;", kClassMemberStart, "Parsing Error in <Method Definition>, unidentifiable token in construct."},
      {"class class procedure P;", kClassMemberStart,
       "Parsing Error in <Method Definition>, unidentifiable token in construct."},
      {"procedure P;", kClassMemberStart, "Parsing Error in <String Type>, unexpected end of input."},
  });
}

}  // namespace
}  // namespace engine
