/*
 * Maps a construct id to a new, default-constructed object of the matching statement-level class,
 * from whole statements down to expressions, single case branches, exception handlers and asm
 * lines. The switch holds the entire mapping and keeps no state between calls. The object comes
 * back without children: reading tokens into it takes a separate Parse call, and until it is
 * handed on the returned unique_ptr owns it.
 */
#include "engine/constructs/statements/asm_block.h"
#include "engine/constructs/statements/case_statement.h"
#include "engine/constructs/statements/compound_statement.h"
#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/if_statement.h"
#include "engine/constructs/statements/init_final_blocks.h"
#include "engine/constructs/statements/loop_statements.h"
#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/try_statement.h"
#include "engine/tree/construct_factory.h"

namespace engine {

std::unique_ptr<Construct> CreateStatementConstruct(ConstructId id) {
  switch (id) {
    case CON_STATEMENT: return std::make_unique<Statement>();
    case CON_ASSIGNMENT_STATEMENT: return std::make_unique<AssignmentStatement>();
    case CON_GOTO_STATEMENT: return std::make_unique<GotoStatement>();
    case CON_EXPRESSION: return std::make_unique<Expression>();
    case CON_VARIABLE_IDENTIFIER: return std::make_unique<VariableIdentifier>();
    case CON_COMPOUND_STATEMENT: return std::make_unique<CompoundStatement>();
    case CON_IF_STATEMENT: return std::make_unique<IfStatement>();
    case CON_CASE_STATEMENT: return std::make_unique<CaseStatement>();
    case CON_CASE: return std::make_unique<Case>();
    case CON_WHILE_STATEMENT: return std::make_unique<WhileStatement>();
    case CON_FOR_STATEMENT: return std::make_unique<ForStatement>();
    case CON_WITH_STATEMENT: return std::make_unique<WithStatement>();
    case CON_REPEAT_STATEMENT: return std::make_unique<RepeatStatement>();
    case CON_TRY_STATEMENT: return std::make_unique<TryStatement>();
    case CON_EXCEPTION_BLOCK: return std::make_unique<ExceptionBlock>();
    case CON_EXCEPTION_HANDLER: return std::make_unique<ExceptionHandler>();
    case CON_INITIALIZATION_BLOCK: return std::make_unique<InitializationBlock>();
    case CON_FINALIZATION_BLOCK: return std::make_unique<FinalizationBlock>();
    case CON_ASM_BLOCK: return std::make_unique<AsmBlock>();
    case CON_ASM_LINE: return std::make_unique<AsmLine>();
    // An id without a case above, CON_UNDEFINED among them, gives a null pointer instead of an
    // error, so the result needs a test before use. A new statement class needs its own case, or
    // its id ends up here.
    default: return nullptr;
  }
}

}  // namespace engine
