/*
 * Reads the keyword and statement list of a unit's initialization or finalization part and writes
 * the list one step deeper. The two block classes differ only in the id and termination sets they
 * hand to the shared base.
 */
#include "engine/constructs/statements/init_final_blocks.h"

#include <string>

#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/statement_list.h"
#include "engine/constructs/statements/structured_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

InitializationBlock::InitializationBlock()
    : UnitPartBlock(CON_INITIALIZATION_BLOCK, kFinalizationOrEnd, kFinalizationEndSemicolon) {}

FinalizationBlock::FinalizationBlock() : UnitPartBlock(CON_FINALIZATION_BLOCK, kEndSet, kEndOrSemicolon) {}

void UnitPartBlock::Parse(Token* first, int set) {
  AppendChild(first);
  const char* title = ConstructTitle(Id);
  // Only the one set fixed in the constructor is accepted; any other is a caller's error, not one
  // in the source.
  if (set != requiredSet_)
    fail(std::string("System Error in <") + title + ">, unknown termination set passed as parameter.");
  // An empty list, or one that ends with ";", ends with an empty statement.
  const std::string missing = std::string("Parsing Error in <") + title + ">, unidentifiable token in construct.";
  // The rule does not own the message, so the string must outlive the parsing.
  const StatementListRule list{statementSet_, set, true, true, missing.c_str()};
  ParseStatementList(NextCodeToken(*this), list, [] {});
  tokenizer().GiveBack();
}

void UnitPartBlock::Manipulate() {
  LineUpAssignmentsIfWanted(*this);
  EmitIndentedList(*this, 1);
}

}  // namespace engine
