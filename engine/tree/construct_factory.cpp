/*
 * Asks the statement, declaration and type factories in turn, hands the first non-null construct
 * to the caller, and otherwise ends in fail.
 */
#include "engine/tree/construct_factory.h"

#include <string>

#include "engine/entry/engine_error.h"

namespace engine {

std::unique_ptr<Construct> CreateConstruct(ConstructId id) {
  if (auto c = CreateStatementConstruct(id)) return c;
  if (auto c = CreateDeclarationConstruct(id)) return c;
  if (auto c = CreateTypeConstruct(id)) return c;
  fail("System Error. No construct class for " + std::string(ConstructName(id)) + ".");
}

}  // namespace engine
