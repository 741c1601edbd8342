#pragma once
// The one place where construct objects are made by id. Each family of
// constructs makes its own classes; an id no family makes is an internal
// error.

#include <memory>

#include "engine/tree/construct.h"

namespace engine {

std::unique_ptr<Construct> CreateConstruct(ConstructId id);

// The families' own factories: null for an id that is not theirs.
std::unique_ptr<Construct> CreateStatementConstruct(ConstructId id);
std::unique_ptr<Construct> CreateDeclarationConstruct(ConstructId id);
std::unique_ptr<Construct> CreateTypeConstruct(ConstructId id);

}  // namespace engine
