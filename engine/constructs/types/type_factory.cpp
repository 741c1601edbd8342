#include "engine/tree/construct_factory.h"

namespace engine {

std::unique_ptr<Construct> CreateTypeConstruct(ConstructId id) {
  (void)id;  // no class of this family is built yet
  return nullptr;
}

}  // namespace engine
