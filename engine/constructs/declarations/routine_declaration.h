#pragma once
// A routine with its body: the declaration (keyword, heading, directives,
// body, ";"), what stands in place of the body (forward, an external
// directive or a block), and the block (local sections, nested routines,
// statement part). None of them lays anything out: a nested routine is
// written at the level of the routine around it, and all layout inside a
// routine comes from its sections and its statement part.

#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

template <class Heading>
class RoutineDeclaration : public DeclarationConstruct {
 public:
  using DeclarationConstruct::DeclarationConstruct;
  void Parse(Token* first, int terminationSet) override;
};

class ProcedureHeading;
class FunctionHeading;

class ProcedureDeclaration final : public RoutineDeclaration<ProcedureHeading> {
 public:
  ProcedureDeclaration() : RoutineDeclaration(CON_PROCEDURE_DECLARATION) {}
};

class FunctionDeclaration final : public RoutineDeclaration<FunctionHeading> {
 public:
  FunctionDeclaration() : RoutineDeclaration(CON_FUNCTION_DECLARATION) {}
};

class SubroutineBlock final : public DeclarationConstruct {
 public:
  SubroutineBlock() : DeclarationConstruct(CON_SUBROUTINE_BLOCK) {}
  void Parse(Token* first, int terminationSet) override;
};

class Block final : public DeclarationConstruct {
 public:
  Block() : DeclarationConstruct(CON_BLOCK) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
