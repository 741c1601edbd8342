/*
 * Turns a construct id into a new object of the class that parses it, so code that knows only the
 * id can build any type construct listed here. This is the one place in the directory's shown
 * sources that pulls in the headers of all these classes together. The object is only constructed:
 * it has no tokens until its Parse is called with the first one.
 */
#include "engine/constructs/types/class_members.h"
#include "engine/constructs/types/class_type.h"
#include "engine/constructs/types/formal_parameters.h"
#include "engine/constructs/types/interface_type.h"
#include "engine/constructs/types/procedural_type.h"
#include "engine/constructs/types/property.h"
#include "engine/constructs/types/record_type.h"
#include "engine/constructs/types/structured_type.h"
#include "engine/constructs/types/type.h"
#include "engine/tree/construct_factory.h"

namespace engine {

// The caller owns the result. Each case must name the class whose constructor passes the same id
// to its base, as Type does with CON_TYPE; a mismatched pair would compile, but yield an object
// that reports another id. A new type construct needs its own case here, or its id falls through
// to the default.
std::unique_ptr<Construct> CreateTypeConstruct(ConstructId id) {
  switch (id) {
    case CON_TYPE: return std::make_unique<Type>();
    case CON_ORDINAL_TYPE: return std::make_unique<OrdinalType>();
    case CON_STRING_TYPE: return std::make_unique<StringType>();
    case CON_POINTER_TYPE: return std::make_unique<PointerType>();
    case CON_FORMAL_PARAMETER_LIST: return std::make_unique<FormalParameterList>();
    case CON_FORMAL_PARAMETER_TYPE_SECTION: return std::make_unique<FormalParameterTypeSection>();
    case CON_STRUCTURED_TYPE: return std::make_unique<StructuredType>();
    case CON_ARRAY_TYPE: return std::make_unique<ArrayType>();
    case CON_SET_TYPE: return std::make_unique<SetType>();
    case CON_FILE_TYPE: return std::make_unique<FileType>();
    case CON_RECORD_TYPE: return std::make_unique<RecordType>();
    case CON_FIELD_LIST: return std::make_unique<FieldList>();
    case CON_FIELD_LIST_ID_LIST_WITH_TYPE: return std::make_unique<FieldListIdListWithType>();
    case CON_VARIANT_PART: return std::make_unique<VariantPart>();
    case CON_VARIANT: return std::make_unique<Variant>();
    case CON_PROCEDURAL_TYPE: return std::make_unique<ProceduralType>();
    case CON_CLASS_TYPE: return std::make_unique<ClassType>();
    case CON_COMPONENT_LIST: return std::make_unique<ComponentList>();
    case CON_CLASS_REFERENCE_TYPE: return std::make_unique<ClassReferenceType>();
    case CON_FIELD_DEFINITION: return std::make_unique<FieldDefinition>();
    case CON_METHOD_DEFINITION: return std::make_unique<MethodDefinition>();
    case CON_PROPERTY_DEFINITION: return std::make_unique<PropertyDefinition>();
    case CON_PROPERTY_INTERFACE: return std::make_unique<PropertyInterface>();
    case CON_PROPERTY_PARAMETER_LIST: return std::make_unique<PropertyParameterList>();
    case CON_PROPERTY_SPECIFIERS: return std::make_unique<PropertySpecifiers>();
    case CON_INTERFACE_TYPE: return std::make_unique<InterfaceType>();
    case CON_INTERFACE_IDENTIFICATION: return std::make_unique<InterfaceIdentification>();
    case CON_INTERFACE_METHOD_DEFINITION: return std::make_unique<InterfaceMethodDefinition>();
    case CON_DISPATCH_INTERFACE_TYPE: return std::make_unique<DispatchInterfaceType>();
    case CON_DISPATCH_INTERFACE_METHOD: return std::make_unique<DispatchInterfaceMethod>();
    case CON_DISPATCH_INTERFACE_PROPERTY: return std::make_unique<DispatchInterfaceProperty>();
    // An id without a case is no error here: it gives null, which the caller has to test before
    // using the result.
    default: return nullptr;
  }
}

}  // namespace engine
