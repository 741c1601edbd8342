#include "engine/tree/construct_factory.h"

#include <string>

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
  if (auto c = CreateStatementConstruct(id)) return c;
  if (auto c = CreateDeclarationConstruct(id)) return c;
  if (auto c = CreateTypeConstruct(id)) return c;
  if (!ConstructTitle(id)) fail("System Error. No construct class for " + std::string(ConstructName(id)) + ".");
  return std::make_unique<UnbuiltConstruct>(id);
}

}  // namespace engine
