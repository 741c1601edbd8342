#include "engine/constructs/types/formal_parameters.h"
#include "engine/constructs/types/type.h"
#include "engine/tree/construct_factory.h"

namespace engine {

std::unique_ptr<Construct> CreateTypeConstruct(ConstructId id) {
  switch (id) {
    case CON_TYPE: return std::make_unique<Type>();
    case CON_ORDINAL_TYPE: return std::make_unique<OrdinalType>();
    case CON_STRING_TYPE: return std::make_unique<StringType>();
    case CON_POINTER_TYPE: return std::make_unique<PointerType>();
    case CON_FORMAL_PARAMETER_LIST: return std::make_unique<FormalParameterList>();
    case CON_FORMAL_PARAMETER_TYPE_SECTION: return std::make_unique<FormalParameterTypeSection>();
    default: return nullptr;
  }
}

}  // namespace engine
