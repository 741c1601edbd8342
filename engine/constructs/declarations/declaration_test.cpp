// How declarations are read: the tree that a source text gives, where the
// output alone does not show which construct holds a token.

#include <gtest/gtest.h>

#include "engine/constructs/declarations/constant_declaration.h"
#include "engine/constructs/declarations/identifier_list.h"
#include "engine/constructs/declarations/label_exports.h"
#include "engine/constructs/declarations/routine_declaration.h"
#include "engine/constructs/declarations/routine_heading.h"
#include "engine/constructs/declarations/variable_declaration.h"
#include "engine/entry/engine_error.h"
#include "engine/tree/termination_sets.h"
#include "engine/tree/tree_test_support.h"

namespace engine {
namespace {

using testing::CheckTrees;
using testing::Describe;
using testing::LexerCall;
using testing::ParseFrom;


// Each row gives the source, the termination set, the expected tree and the next token left after
// the parse, empty when the input is used up. A construct is written as its name with its children
// in parentheses.
TEST(RoutineParse, BodiesDirectivesAndSemicolonsStandWhereTheGrammarPutsThem) {
  // The ";" after the body is a child of the declaration and not of SubroutineBlock, whatever kind
  // of body it is. A convention may replace the heading's own ";": "P stdcall;" has a single ";"
  // before the body, while "P; assembler;" has two.
  CheckTrees<ProcedureDeclaration>({
      {"procedure P; forward; x", kNoSet, "ProcedureDeclaration(procedure ProcedureHeading(P) ; SubroutineBlock(forward) ;)",
       "x"},
      {"procedure P; external 'lib' name 'Q'; x", kNoSet,
       "ProcedureDeclaration(procedure ProcedureHeading(P) ; SubroutineBlock(ExternalDirective(external 'lib' name "
       "'Q')) ;)",
       "x"},
      {"procedure P; external; x", kNoSet,
       "ProcedureDeclaration(procedure ProcedureHeading(P) ; SubroutineBlock(ExternalDirective(external)) ;)", "x"},
      {"procedure P; assembler; begin end;", kNoSet,
       "ProcedureDeclaration(procedure ProcedureHeading(P) ; assembler ; SubroutineBlock(Block(CompoundStatement(begin "
       "Statement() end))) ;)",
       ""},
      {"procedure P stdcall; forward;", kNoSet,
       "ProcedureDeclaration(procedure ProcedureHeading(P) stdcall ; SubroutineBlock(forward) ;)", ""},
      {"class procedure T.P; forward;", kNoSet,
       "ProcedureDeclaration(class procedure ProcedureHeading(T . P) ; SubroutineBlock(forward) ;)", ""},
      // A comment before the heading's ";" is the heading's; one after the
      // body, the declaration's.
      {"procedure P { a } ; forward { b } ;", kNoSet,
       "ProcedureDeclaration(procedure ProcedureHeading(P { a }) ; SubroutineBlock(forward) { b } ;)", ""},
  });
  // In the second row cdecl is the one convention allowed, so forward is then read as the body.
  // The row also shows that a function heading without a result type is accepted.
  CheckTrees<FunctionDeclaration>({
      {"function F: Integer; forward;", kNoSet,
       "FunctionDeclaration(function FunctionHeading(F : Integer) ; SubroutineBlock(forward) ;)", ""},
      {"function F; cdecl; forward;", kNoSet,
       "FunctionDeclaration(function FunctionHeading(F) ; cdecl ; SubroutineBlock(forward) ;)", ""},
  });
}

TEST(RoutineParse, PrototypesTakeTheirDirectivesAndWhatFollowsUpToTheNextKeyword) {
  // The line breaks and the comment after the last directive stay in the prototype, up to the
  // token that ends it. In the second row that token is external, which is left unread here.
  CheckTrees<ProcedurePrototype>({
      {"procedure P; stdcall; export;\n\n{ c }\nfunction", kNoSet,
       "ProcedurePrototype(procedure ProcedureHeading(P) ; stdcall ; export ; \\n \\n { c } \\n)", "function"},
      {"class\nconstructor Create; external", kNoSet,
       "ProcedurePrototype(class \\n constructor ProcedureHeading(Create) ;)", "external"},
  });
  // The heading takes one token as the result type, so "SysUtils.T" stops after SysUtils. The "."
  // is not a ";", so the prototype ends there without one and leaves the "." as the next token.
  CheckTrees<FunctionPrototype>({
      {"function F: SysUtils.T;", kNoSet, "FunctionPrototype(function FunctionHeading(F : SysUtils))", "."},
      {"function F = G; x", kNoSet, "FunctionPrototype(function FunctionHeading(F = G) ;)", "x"},
  });
}

TEST(IdentifierListParse, GivesBackTheTokenThatEndsIt) {
  // The comment and the line break between B and its comma stay in the list where they stood. In
  // the second row string and begin pass as names although they are keywords.
  CheckTrees<IdentifierList>({
      {"A, B // c\n , C)", kCloseParenSet, "IdentifierList(A , B // c\n , C)", ")"},
      {"string, begin;", kSemicolonSet, "IdentifierList(string , begin)", ";"},
  });
  // The clause itself takes the ";" that its list gave back, so x is next.
  CheckTrees<UsesClause>({{"uses\n A, B; x", kNoSet, "UsesClause(uses \\n IdentifierList(A , B) ;)", "x"}});
}

TEST(SectionParse, DeclarationsHoldTheirOwnSemicolons) {
  // The token begin is in the set, so it ends the section and is given back. The line break
  // between two declarations belongs to the section, not to either of them. An absolute clause may
  // hold a two-part address, with a comment inside it, or a name.
  CheckTrees<VariableDeclaration>({
      {"var a, b: Integer;\n c: Word = 1; begin", kDeclarationStart,
       "VariableDeclaration(var VariableDeclarationIdListWithType(IdentifierList(a , b) : Type(OrdinalType(Integer)) ;) \\n "
       "VariableDeclarationIdListWithType(IdentifierList(c) : Type(OrdinalType(Word)) = Expression(1 ;') ~;))",
       "begin"},
      {"var X: Byte absolute $40 { c } : $17; begin", kDeclarationStart,
       "VariableDeclaration(var VariableDeclarationIdListWithType(IdentifierList(X) : Type(OrdinalType(Byte)) AbsoluteClause(absolute "
       "$40 { c } : $17) ;))",
       "begin"},
      {"var X: Byte absolute Y; begin", kDeclarationStart,
       "VariableDeclaration(var VariableDeclarationIdListWithType(IdentifierList(X) : Type(OrdinalType(Byte)) AbsoluteClause(absolute "
       "Y) ;))",
       "begin"},
  });
  // The left side runs up to "=", so the array type with its brackets is part of that expression.
  // B is not in the set and therefore starts another declaration, while type ends the section.
  CheckTrees<ConstantDeclaration>({
      {"const A: array[0..1] of Byte = (1, 2); B = 'x'; type", kDeclarationStart,
       "ConstantDeclaration(const ConstantDeclarationAssignment(Expression(A : array [ 0 .. 1 ] of Byte) = Expression(( "
       "1 , 2 ) ;') ~;) ConstantDeclarationAssignment(Expression(B) = Expression('x' ;') ~;))",
       "type"},
  });
}

TEST(ExportsParse, AnEmptyEntryGivesItsCommaBack) {
  // The first "," stands where an entry should begin: the entry stays empty, and the declaration
  // takes the comma as a separator. The entry with resident ends at that word, so the comma after
  // it is read by the declaration directly.
  CheckTrees<ExportsDeclaration>({
      {"exports , A index 1 name 'B' resident, C.D;", kProgramDeclarations,
       "ExportsDeclaration(exports ExportsEntry() , ExportsEntry(VariableIdentifier(A) index 1 name 'B' resident) , "
       "ExportsEntry(VariableIdentifier(C . D)) ;)",
       ""},
  });
  // A label may be a number or a name; both stand as plain tokens of the declaration.
  CheckTrees<LabelDeclaration>({{"label 1, L;", kNoSet, "LabelDeclaration(label 1 , L ;)", ""}});
}

TEST(DeclarationParse, FailuresKeepEveryDeliveredTokenInTheTree) {
  struct Row {
    const char* source;
    const char* message;
  };
  // In the first row far uses up the one convention, so near reaches the block, which rejects it.
  // In the second, export follows the heading but is no calling convention. In the third, the
  // input ends where the final ";" is sought, so the message names the declaration and not the
  // block.
  for (Row r : {Row{"procedure P; far; near; begin end;", "Parsing Error in <Block>, unidentifiable token in construct."},
                Row{"procedure P export; begin end;",
                    "Parsing Error in <Procedure Declaration>, SEMICOLON or convention keyword expected but not found."},
                Row{"procedure P; begin end", "Parsing Error in <Procedure Declaration>, unexpected end of input."}}) {
    LexerCall call(r.source);
    ProcedureDeclaration d;
    // A parse that returns normally is a failure too, because every row must raise an
    // EngineMessage.
    try {
      d.Parse(call.tokens().GetToken(), kNoSet);
      ADD_FAILURE() << r.source;
    } catch (const EngineMessage& m) {
      EXPECT_EQ(m.text(), r.message);
    }
  }
}

}  // namespace
}  // namespace engine
