/*
 * Reads a whole routine: heading, directives, body and final ";". RoutineDeclaration holds one
 * token ahead in t and moves it on each time an optional directive is taken, so the token left
 * over is the first one of the body. SubroutineBlock picks the kind of body from that token, and
 * Block reads the local declarations and the statement part. Block also parses nested routines, so
 * the constructs call each other recursively.
 */
#include "engine/constructs/declarations/routine_declaration.h"

#include <string>

#include "engine/constructs/declarations/routine_heading.h"
#include "engine/tree/termination_sets.h"

namespace engine {

// The accepted shape: the heading; then ";" optionally followed by one
// calling convention and ";", or one convention and ";" without a ";"
// before it; then optionally assembler ";"; the body; ";".
template <class Heading>
void RoutineDeclaration<Heading>::Parse(Token* first, int) {
  const std::string error = std::string("Parsing Error in <") + ConstructTitle(Id) + ">, ";
  auto expectSemicolon = [&](const char* message) {
    Token* t = NextCodeToken();
    if (t->Kind != kKindSemicolon) Reject(t, error + message);
    AppendChild(t);
  };
  AppendChild(first);
  if (first->Kind == kKindClass) {
    Token* keyword = NextCodeToken();
    if (Id == CON_PROCEDURE_DECLARATION && keyword->Kind != kKindProcedure)
      Reject(keyword, error + "PROCEDURE keyword expected but not found.");
    AppendChild(keyword);
  }
  this->template ParseChild<Heading>(NextCodeToken(), kRoutineDirective);

  Token* t = NextCodeToken();
  bool convention = false;
  if (t->Kind == kKindSemicolon) {
    AppendChild(t);
    t = NextCodeToken();
    convention = IsCallingConvention(t->Kind);
  } else if (IsCallingConvention(t->Kind)) {
    convention = true;
  } else {
    Reject(t, error + "SEMICOLON or convention keyword expected but not found.");
  }
  // Only one convention is taken. In "procedure P; far; near;" the second one becomes the first
  // token of the body, and Block rejects it.
  if (convention) {
    AppendChild(t);
    expectSemicolon("SEMICOLON expected but not found.");
    t = NextCodeToken();
  }
  if (t->Kind == kKindAssembler) {
    AppendChild(t);
    expectSemicolon("SEMICOLON expected but not found.");
    t = NextCodeToken();
  }
  ParseChild<SubroutineBlock>(t, kSemicolonSet);
  expectSemicolon("semicolon token expected but not found.");
}

// Parse is defined in this source file, so other files can link to it only through these two
// instantiations.
template class RoutineDeclaration<ProcedureHeading>;
template class RoutineDeclaration<FunctionHeading>;

void SubroutineBlock::Parse(Token* first, int set) {
  if (first->Kind == kKindExternal)
    ParseChild<ExternalDirective>(first, set);
  else if (first->Kind == kKindForward)
    AppendChild(first);  // the declaration reads the ";" after it
  else
    ParseChild<Block>(first, kNoSet);
}

// The sections are given kDeclarationStart, so each gives back the keyword that ends it and the
// loop then sees that keyword. Sections may thus come in any order and repeat.
void Block::Parse(Token* first, int) {
  for (Token* t = first;; t = NextAnyToken()) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (t->Kind) {
      case kKindLabel: ParseChild(CON_LABEL_DECLARATION, t, kNoSet); break;
      case kKindConst: ParseChild(CON_CONSTANT_DECLARATION, t, kDeclarationStart); break;
      case kKindType: ParseChild(CON_TYPE_DECLARATION, t, kDeclarationStart); break;
      case kKindVar:
      case kKindThreadvar: ParseChild(CON_VARIABLE_DECLARATION, t, kDeclarationStart); break;
      case kKindProcedure: ParseChild<ProcedureDeclaration>(t, kNoSet); break;
      case kKindFunction: ParseChild<FunctionDeclaration>(t, kNoSet); break;
      // The statement part ends the block; the ";" after it is left for the routine declaration.
      case kKindBegin: ParseChild(CON_COMPOUND_STATEMENT, t, kNoSet); return;
      case kKindAsm: ParseChild(CON_ASM_BLOCK, t, kNoSet); return;
      default: Reject(t, "Parsing Error in <Block>, unidentifiable token in construct.");
    }
  }
}

}  // namespace engine
