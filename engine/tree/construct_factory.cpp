#include "engine/tree/construct_factory.h"

#include <string>

#include "engine/constructs/statements/compound_statement.h"
#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/statement.h"
#include "engine/entry/engine_error.h"

namespace engine {

namespace {

// Stands in for a construct class that this build does not have yet: its
// source ends the run with a parse error that names the construct.
class UnbuiltConstruct final : public Construct {
 public:
  explicit UnbuiltConstruct(ConstructId id) : Construct(id) {}
  void Parse(Token* first, int) override {
    Reject(first, std::string("Parsing Error in <") + ConstructTitle(Id) + ">, this construct cannot be formatted yet.");
  }
};

}  // namespace

std::unique_ptr<Construct> CreateConstruct(ConstructId id) {
  switch (id) {
    case CON_STATEMENT: return std::make_unique<Statement>();
    case CON_ASSIGNMENT_STATEMENT: return std::make_unique<AssignmentStatement>();
    case CON_GOTO_STATEMENT: return std::make_unique<GotoStatement>();
    case CON_EXPRESSION: return std::make_unique<Expression>();
    case CON_VARIABLE_IDENTIFIER: return std::make_unique<VariableIdentifier>();
    case CON_COMPOUND_STATEMENT: return std::make_unique<CompoundStatement>();
    default: break;
  }
  if (!ConstructTitle(id)) fail("System Error. No construct class for " + std::string(ConstructName(id)) + ".");
  return std::make_unique<UnbuiltConstruct>(id);
}

}  // namespace engine
