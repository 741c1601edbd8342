// How properties and interface types are read.

#include <gtest/gtest.h>

#include "engine/constructs/types/interface_type.h"
#include "engine/constructs/types/property.h"
#include "engine/constructs/types/type.h"
#include "engine/tree/tree_test_support.h"
#include "engine/tree/termination_sets.h"

namespace engine {
namespace {

using testing::CheckErrors;
using testing::CheckTrees;

// A case gives the source, the termination set, the expected tree and the token that must be left
// for the caller. The trees show which construct owns a token, so a ";" or newline that moves from
// one parser to another fails the test even when the same text is accepted.
TEST(PropertyParse, ShapesAndSpecifiers) {
  // The word default lands in two places: "default 0" belongs to PropertySpecifiers, while the
  // "default;" after the closing ";" stands directly under PropertyDefinition. In "property Tag
  // nodefault;" the newline and comment before "end" belong to the property, because it has
  // already read past them in search of that second default. "property Tag;" has neither an
  // interface nor specifiers.
  CheckTrees<PropertyDefinition>({
      {"property Items[Index: Integer]: TItem read GetItem write SetItem; default; end", kEndOrVisibility,
       "PropertyDefinition(property Items PropertyInterface(PropertyParameterList([ "
       "FormalParameterTypeSection(IdentifierList(Index) : Integer) ]) : TItem) PropertySpecifiers(read "
       "VariableIdentifier(GetItem) write VariableIdentifier(SetItem)) ; default ;)",
       "end"},
      {"property Cells[Col, Row: Integer; const S: string]: Char read F; end", kEndOrVisibility,
       "PropertyDefinition(property Cells PropertyInterface(PropertyParameterList([ "
       "FormalParameterTypeSection(IdentifierList(Col , Row) : Integer) ; FormalParameterTypeSection(const "
       "IdentifierList(S) : string) ]) : Char) PropertySpecifiers(read VariableIdentifier(F)) ;)",
       "end"},
      {"property Left: Integer index 0 read GetCoord stored False default 0; end", kEndOrVisibility,
       "PropertyDefinition(property Left PropertyInterface(: Integer index 0) PropertySpecifiers(read "
       "VariableIdentifier(GetCoord) stored VariableIdentifier(False) default Expression(0 ;')) ~;)",
       "end"},
      {"property Tag; end", kEndOrVisibility, "PropertyDefinition(property Tag ;)", "end"},
      {"property Tag nodefault;\n  // c\nend", kEndOrVisibility,
       "PropertyDefinition(property Tag PropertySpecifiers(nodefault) ; \\n // c\n)", "end"},
      {"property Obj: IFoo read F.Obj implements IFoo; end", kEndOrVisibility,
       "PropertyDefinition(property Obj PropertyInterface(: IFoo) PropertySpecifiers(read VariableIdentifier(F . "
       "Obj) implements VariableIdentifier(IFoo)) ;)",
       "end"},
  });
}

// The expected message pins down which parser refuses the text and at what point. Number (1) of
// the definition's message means the token after the name did not fit, as in "P = 1"; number (2)
// means the token after the type did not fit, as in "P: Integer readonly".
TEST(PropertyParse, RefusedText) {
  // A type is one token, so "string[10]" stops at "[" and "Classes.TList" at ".". The word
  // implements cannot open the specifiers but may follow read, and it takes one name, so "IA, IB"
  // stops at the comma. A second read finds its slot used. The capitals in SEMICOLON tell the
  // check after the directive default from the one after the specifiers. "property P;" is
  // complete, yet it fails at the end of the input because the parser still looks for a default.
  CheckErrors<PropertyDefinition>({
      {"property P: Integer read F index 1;", kEndOrVisibility,
       "Parsing Error in <Property Specifiers>, unidentifiable token in construct (1)."},
      {"property P: IFoo implements IFoo;", kEndOrVisibility,
       "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct."},
      {"property P: IFoo read F implements IA, IB;", kEndOrVisibility,
       "Parsing Error in <Property Specifiers>, unidentifiable token in construct (1)."},
      {"property P: Integer readonly;", kEndOrVisibility,
       "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct."},
      {"property P: string[10] read F;", kEndOrVisibility,
       "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct."},
      {"property P: Classes.TList read F;", kEndOrVisibility,
       "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct."},
      {"property P: Integer read F read G;", kEndOrVisibility,
       "Parsing Error in <Property Specifiers>, unidentifiable token in construct (1)."},
      {"property P = 1;", kEndOrVisibility,
       "Parsing Error in <Property Definition>, unidentifiable token (1) encountered in construct."},
      {"property P nodefault x", kEndOrVisibility,
       "Parsing Error in <Property Definition>, semicolon expected but not found."},
      {"property P[I: Integer]: T read F; default end", kEndOrVisibility,
       "Parsing Error in <Property Definition>, SEMICOLON expected but not found."},
      {"property P[I: Integer] read F;", kEndOrVisibility,
       "Parsing Error in <Property Interface>, colon expected but not found."},
      {"property P[I: Integer, J]: T;", kEndOrVisibility,
       "Parsing Error in <Property Parameter List>, semicolon or closed brace expected but not found."},
      {"property P;", kEndOrVisibility, "Parsing Error in <Property Definition>, unexpected end of input."},
      {"property P[I", kEndOrVisibility, "Parsing Error in <Identifier List>, unexpected end of input."},
      {"property P: Integer index", kEndOrVisibility, "Parsing Error in <Property Interface>, unexpected end of input."},
      {"property P read", kEndOrVisibility, "Parsing Error in <Property Specifiers>, unexpected end of input."},
  });
  // Parsed directly because PropertyDefinition creates a PropertyInterface only at "[" or ":", so
  // this message cannot be reached through it.
  CheckErrors<PropertyInterface>({
      {"Integer;", kNoSet, "Parsing Error in <Property Interface>, open brace or colon expected but not found."},
  });
  // The section "I: Integer" is complete here, so it is the list, waiting for ";" or "]", that
  // reports the end of the input.
  CheckErrors<PropertyParameterList>({
      {"[I: Integer", kNoSet, "Parsing Error in <Property Parameter List>, unexpected end of input."},
  });
}

// These cases go through Type, so they also check that the keyword leads to the right construct.
// The closing ";" is not part of the type and must be left unread, for a forward declaration as
// well as for a full body.
TEST(InterfaceTypeParse, InterfacesAndDispatchInterfaces) {
  // In the interface with a parent, the newline after "stdcall;" belongs to the interface, as the
  // method stops once its convention is closed. The newline after "read Count;" lies inside the
  // property, which reads on for a default. In the dispatch interface, "dispid 1 + 2" of a method
  // becomes an Expression, while "dispid 3" of a property stays two plain tokens. F has no dispid,
  // so the "property" read after it goes back to the loop.
  CheckTrees<Type>({
      {"interface;", kSemicolonSet, "Type(InterfaceType(interface))", ";"},
      {"dispinterface;", kSemicolonSet, "Type(DispatchInterfaceType(dispinterface))", ";"},
      {"interface(IUnknown)\n  ['{00000000-0000}']\n  function Count: Integer; stdcall;\n"
       "  property N: Integer read Count;\nend;",
       kSemicolonSet,
       "Type(InterfaceType(interface ( IUnknown ) \\n InterfaceIdentification([ '{00000000-0000}' ]) \\n "
       "InterfaceMethodDefinition(function FunctionHeading(Count : Integer) ; stdcall ;) \\n "
       "PropertyDefinition(property N PropertyInterface(: Integer) PropertySpecifiers(read VariableIdentifier(Count)) "
       "; \\n) end))",
       ";"},
      {"interface ['{0}' // c\n ] procedure P; end;", kSemicolonSet,
       "Type(InterfaceType(interface InterfaceIdentification([ '{0}' // c\n ]) "
       "InterfaceMethodDefinition(procedure ProcedureHeading(P) ;) end))",
       ";"},
      {"dispinterface ['{1}'] procedure P; dispid 1 + 2; function F: Integer; "
       "property X: Integer readonly dispid 3; default; property Y[I: Integer]: T; writeonly; end;",
       kSemicolonSet,
       "Type(DispatchInterfaceType(dispinterface InterfaceIdentification([ '{1}' ]) "
       "DispatchInterfaceMethod(procedure ProcedureHeading(P) ; dispid Expression(1 + 2 ;') ~;) "
       "DispatchInterfaceMethod(function FunctionHeading(F : Integer) ;) "
       "DispatchInterfaceProperty(property X : Integer readonly dispid 3 ; default ;) "
       "DispatchInterfaceProperty(property Y PropertyParameterList([ FormalParameterTypeSection(IdentifierList(I) : "
       "Integer) ]) : T ; writeonly ;) end))",
       ";"},
  });
  // Walks through the optional parts in their fixed order. The access word may follow the type
  // directly or after a ";", and so may dispid and default. After "X: Integer;" the property is
  // closed and "end" is left; after "default;" the parser returns without reading further.
  CheckTrees<DispatchInterfaceProperty>({
      {"property X: Integer; end", kEndSet, "DispatchInterfaceProperty(property X : Integer ;)", "end"},
      {"property X: Integer dispid 1; end", kEndSet,
       "DispatchInterfaceProperty(property X : Integer dispid 1 ;)", "end"},
      {"property X: Integer; readonly; dispid 1; default; end", kEndSet,
       "DispatchInterfaceProperty(property X : Integer ; readonly ; dispid 1 ; default ;)", "end"},
      {"property X: Integer default; end", kEndSet, "DispatchInterfaceProperty(property X : Integer default ;)",
       "end"},
      // readonly after the dispid clause ends the property.
      {"property X: Integer dispid 1; readonly;", kEndSet,
       "DispatchInterfaceProperty(property X : Integer dispid 1 ;)", "readonly"},
  });
}

// The forward form exists only straight after the keyword, so "interface(IUnknown);" is refused.
// An identification is accepted only before the first member, and dispid is no member of a plain
// interface, so both fail in the type's own loop.
TEST(InterfaceTypeParse, RefusedText) {
  // In "procedure P stdcall;" the heading itself refuses the convention, as its ";" has to come
  // first; in "procedure P; stdcall end" the ";" after the convention is missing. When the input
  // ends, the message names the construct that was reading: after "interface procedure P;" that is
  // the method, still looking for a convention, and after "dispinterface procedure P;" the
  // dispatch method, looking for dispid. With the keyword alone it is the type.
  CheckErrors<Type>({
      {"interface end;", kSemicolonSet, "Parsing Error in <Interface Type>, unidentifiable token found in source."},
      {"dispinterface end;", kSemicolonSet,
       "Parsing Error in <Dispatch Interface Type>, unidentifiable token found in source."},
      {"interface(IUnknown);", kSemicolonSet,
       "Parsing Error in <Interface Type>, unidentifiable token found in source."},
      {"interface(Unit.IFoo) end;", kSemicolonSet,
       "Parsing Error in <Interface Type>, closed paren expected but not found."},
      {"interface procedure P; ['{0}'] end;", kSemicolonSet,
       "Parsing Error in <Interface Type>, unidentifiable token found in source."},
      {"interface procedure P; dispid 1; end;", kSemicolonSet,
       "Parsing Error in <Interface Type>, unidentifiable token found in source."},
      {"interface property P: Integer readonly; end;", kSemicolonSet,
       "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct."},
      {"dispinterface property X: Integer dispid 1; readonly; end;", kSemicolonSet,
       "Parsing Error in <Dispatch Interface Type>, unidentifiable token found in source."},
      {"interface procedure P stdcall; end;", kSemicolonSet,
       "Parsing Error in <Procedure Heading>, unidentifiable token found for construct."},
      {"interface procedure P; stdcall end;", kSemicolonSet,
       "Parsing Error in <Interface Method Definition>, semicolon expected but not found."},
      {"interface ['{0}'", kSemicolonSet, "Parsing Error in <Interface Identification>, unexpected end of input."},
      {"interface procedure P;", kSemicolonSet, "Parsing Error in <Interface Method Definition>, unexpected end of input."},
      {"interface", kSemicolonSet, "Parsing Error in <Interface Type>, unexpected end of input."},
      {"dispinterface procedure P;", kSemicolonSet,
       "Parsing Error in <Dispatch Interface Method>, unexpected end of input."},
      {"dispinterface", kSemicolonSet, "Parsing Error in <Dispatch Interface Type>, unexpected end of input."},
  });
  // The first two cases fail at the ":", without and with parameters. The next four lack a ";":
  // "read" and the second "readonly" come where no ";" has closed the part before, and the dispid
  // value and default need one directly behind them. The last text is a whole property, but the
  // parser needs one more token to know that no further part follows.
  CheckErrors<DispatchInterfaceProperty>({
      {"property X Integer;", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, unidentifiable token (1) encountered in construct."},
      {"property X[I: Integer] Integer;", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, colon expected but not found."},
      {"property X: Integer read", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found."},
      {"property X: Integer readonly readonly", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found."},
      {"property X: Integer dispid 1 default", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found."},
      {"property X: Integer default end", kEndSet,
       "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found."},
      {"property X: Integer;", kEndSet, "Parsing Error in <Dispatch Interface Property>, unexpected end of input."},
  });
}

}  // namespace
}  // namespace engine
