/*
 * Makes the construct object that belongs to a declaration's id, so that a child can be chosen by
 * id without naming its class. Each call gives a new object that has read no tokens; its Parse has
 * to run before the tree below it exists. The unique_ptr passes ownership to the caller.
 */
#include "engine/constructs/declarations/constant_declaration.h"
#include "engine/constructs/declarations/identifier_list.h"
#include "engine/constructs/declarations/label_exports.h"
#include "engine/constructs/declarations/routine_declaration.h"
#include "engine/constructs/declarations/routine_heading.h"
#include "engine/constructs/declarations/type_declaration.h"
#include "engine/constructs/declarations/variable_declaration.h"
#include "engine/tree/construct_factory.h"

namespace engine {

// A new declaration construct needs a case here, and its class must pass the same id to its base
// constructor, since the titles in error messages are looked up by that id.
std::unique_ptr<Construct> CreateDeclarationConstruct(ConstructId id) {
  switch (id) {
    case CON_PROCEDURE_HEADING: return std::make_unique<ProcedureHeading>();
    case CON_FUNCTION_HEADING: return std::make_unique<FunctionHeading>();
    case CON_PROCEDURE_PROTOTYPE: return std::make_unique<ProcedurePrototype>();
    case CON_FUNCTION_PROTOTYPE: return std::make_unique<FunctionPrototype>();
    case CON_EXTERNAL_DIRECTIVE: return std::make_unique<ExternalDirective>();
    case CON_PROCEDURE_DECLARATION: return std::make_unique<ProcedureDeclaration>();
    case CON_FUNCTION_DECLARATION: return std::make_unique<FunctionDeclaration>();
    case CON_SUBROUTINE_BLOCK: return std::make_unique<SubroutineBlock>();
    case CON_BLOCK: return std::make_unique<Block>();
    case CON_TYPE_DECLARATION: return std::make_unique<TypeDeclaration>();
    case CON_VARIABLE_DECLARATION: return std::make_unique<VariableDeclaration>();
    case CON_VARIABLE_DECLARATION_ID_LIST_WITH_TYPE: return std::make_unique<VariableDeclarationIdListWithType>();
    case CON_ABSOLUTE_CLAUSE: return std::make_unique<AbsoluteClause>();
    case CON_CONSTANT_DECLARATION: return std::make_unique<ConstantDeclaration>();
    case CON_CONSTANT_DECLARATION_ASSIGNMENT: return std::make_unique<ConstantDeclarationAssignment>();
    case CON_LABEL_DECLARATION: return std::make_unique<LabelDeclaration>();
    case CON_EXPORTS_DECLARATION: return std::make_unique<ExportsDeclaration>();
    case CON_EXPORTS_ENTRY: return std::make_unique<ExportsEntry>();
    case CON_IDENTIFIER_LIST: return std::make_unique<IdentifierList>();
    case CON_USES_CLAUSE: return std::make_unique<UsesClause>();
    // Ids of other constructs, such as CON_EXPRESSION or CON_COMPOUND_STATEMENT, end here. Null
    // means that the id is not one of the declarations above, so a caller has to test the result
    // before using it.
    default: return nullptr;
  }
}

}  // namespace engine
