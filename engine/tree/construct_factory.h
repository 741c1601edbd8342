#pragma once
// The one place where construct objects are made by id. A class that is not
// built yet is made as a stand-in whose Parse fails with a parse error that
// names the construct, so its source is never passed through unformatted.

#include <memory>

#include "engine/tree/construct.h"

namespace engine {

std::unique_ptr<Construct> CreateConstruct(ConstructId id);

}  // namespace engine
