/*
 * Turns a construct id into the name the dump shows or into a readable title, both taken from one
 * constant table indexed by the id. The two lookups take a plain int and check it against the
 * table's bounds before indexing. They differ in how they report an id without an entry:
 * ConstructName answers a fixed text that can go straight into a message, while ConstructTitle
 * answers null, which the caller has to test. Because a row's position is its id, a row inserted
 * or removed in the middle would shift the names of the ids after it.
 */
#include "engine/tree/construct_ids.h"

namespace engine {

namespace {

// Either pointer may be null. Both are null for 8, 9 and 10, which hold the places of ids without
// a construct; 0, 4 and 5 have a name but no title.
struct IdNames {
  const char* name;
  const char* title;
};

// Indexed by construct id. The blanks after ids 11 and 12 are part of the
// names as the dump shows them.
constexpr IdNames kNames[kLastConstructId + 1] = {
    {"CON_UNDEFINED", nullptr},
    {"CON_PROCEDURE_DECLARATION", "Procedure Declaration"},
    {"CON_FUNCTION_DECLARATION", "Function Declaration"},
    {"CON_PROCEDURE_HEADING", "Procedure Heading"},
    {"CON_ACTUAL_PARAMETER_LIST", nullptr},
    {"CON_ACTUAL_PARAMETER", nullptr},
    {"CON_FORMAL_PARAMETER_LIST", "Formal Parameter List"},
    {"CON_FORMAL_PARAMETER_TYPE_SECTION", "Formal Parameter Type Section"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"CON_FUNCTION_HEADING ", "Function Heading"},
    {"CON_ASM_BLOCK ", "Asm Block"},
    {"CON_BLOCK", "Block"},
    {"CON_EXTERNAL_DIRECTIVE", "External Directive"},
    {"CON_SUBROUTINE_BLOCK", "Subroutine Block"},
    {"CON_COMPOUND_STATEMENT", "Compound Statement"},
    {"CON_CONSTANT_DECLARATION", "Constant Declaration"},
    {"CON_LABEL_DECLARATION", "Label Declaration"},
    {"CON_TYPE_DECLARATION", "Type Declaration"},
    {"CON_VARIABLE_DECLARATION", "Variable Declaration"},
    {"CON_EXPRESSION", "Expression"},
    {"CON_TYPE", "Type"},
    {"CON_ORDINAL_TYPE", "Ordinal Type"},
    {"CON_STRING_TYPE", "String Type"},
    {"CON_STRUCTURED_TYPE", "Structured Type"},
    {"CON_ARRAY_TYPE", "Array Type"},
    {"CON_CLASS_TYPE", "Class Type"},
    {"CON_COMPONENT_LIST", "Component List"},
    {"CON_FIELD_DEFINITION", "Field Definition"},
    {"CON_METHOD_DEFINITION", "Method Definition"},
    {"CON_PROPERTY_DEFINITION", "Property Definition"},
    {"CON_PROPERTY_INTERFACE", "Property Interface"},
    {"CON_PROPERTY_PARAMETER_LIST", "Property Parameter List"},
    {"CON_PROPERTY_SPECIFIERS", "Property Specifiers"},
    {"CON_CLASS_REFERENCE_TYPE", "Class Reference Type"},
    {"CON_RECORD_TYPE", "Record Type"},
    {"CON_FIELD_LIST", "Field List"},
    {"CON_VARIANT_PART", "Variant Part"},
    {"CON_VARIANT", "Variant"},
    {"CON_POINTER_TYPE", "Pointer Type"},
    {"CON_FILE_TYPE", "File Type"},
    {"CON_IDENTIFIER_LIST", "Identifier List"},
    {"CON_SET_TYPE", "Set Type"},
    {"CON_PROCEDURAL_TYPE", "Procedural Type"},
    {"CON_STATEMENT", "Statement"},
    {"CON_ASSIGNMENT_STATEMENT", "Assignment Statement"},
    {"CON_GOTO_STATEMENT", "Goto Statement"},
    {"CON_IF_STATEMENT", "If Statement"},
    {"CON_CASE_STATEMENT", "Case Statement"},
    {"CON_CASE", "Case"},
    {"CON_REPEAT_STATEMENT", "Repeat Statement"},
    {"CON_WHILE_STATEMENT", "While Statement"},
    {"CON_FOR_STATEMENT", "For Statement"},
    {"CON_WITH_STATEMENT", "With Statement"},
    {"CON_ABSOLUTE_CLAUSE", "Absolute Clause"},
    {"CON_PROCEDURE_PROTOTYPE", "Procedure Prototype"},
    {"CON_FUNCTION_PROTOTYPE", "Function Prototype"},
    {"CON_USES_CLAUSE", "Uses Clause"},
    {"CON_INITIALIZATION_BLOCK", "Initialization Block"},
    {"CON_FINALIZATION_BLOCK", "Finalization Block"},
    {"CON_INTERFACE_TYPE", "Interface Type"},
    {"CON_INTERFACE_METHOD_DEFINITION", "Interface Method Definition"},
    {"CON_DISPATCH_INTERFACE_TYPE", "Dispatch Interface Type"},
    {"CON_INTERFACE_IDENTIFICATION", "Interface Identification"},
    {"CON_DISPATCH_INTERFACE_METHOD", "Dispatch Interface Method"},
    {"CON_DISPATCH_INTERFACE_PROPERTY", "Dispatch Interface Property"},
    {"CON_TRY_STATEMENT", "Try Statement"},
    {"CON_EXCEPTION_BLOCK", "Exception Block"},
    {"CON_EXCEPTION_HANDLER", "Exception Handler"},
    {"CON_VARIABLE_IDENTIFIER", "Variable Identifier"},
    {"CON_ASM_LINE", "Asm Line"},
    {"CON_CONSTANT_DECLARATION_ASSIGNMENT", "Constant Declaration Assignment"},
    {"CON_VARIABLE_DECLARATION_ID_LIST_WITH_TYPE", "Variable Declaration IdList"},
    {"CON_FIELD_LIST_ID_LIST_WITH_TYPE", "Field List IdList"},
    {"CON_EXPORTS_DECLARATION", "Exports Declaration"},
    {"CON_EXPORTS_ENTRY", "Exports Entry"},
};

}  // namespace

// Never answers null, so CreateConstruct can build a std::string from the result without a test.
const char* ConstructName(int id) {
  // The range tests have to come first, since the last one indexes the table. Id 9 passes both and
  // is caught by its null name; id 77 is past the last row and is stopped before the access.
  if (id < 0 || id > kLastConstructId || !kNames[id].name) return "bad construct id";
  return kNames[id].name;
}

// Null means either an id out of range or a row without a title; a caller can't tell the two
// apart. The gaps 8 to 10 need no test of their own here because their title is null already.
const char* ConstructTitle(int id) {
  if (id < 0 || id > kLastConstructId) return nullptr;
  return kNames[id].title;
}

}  // namespace engine
