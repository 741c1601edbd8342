#pragma once
// The colon line-up of field declarations, shared by class and record
// fields: a field is measured by the last line of its names as written from
// the indentation of the fields, which its enclosing type has put in force,
// and its colon is padded up to the column of its group.

#include <cstdint>

#include "engine/constructs/declarations/section_layout.h"
#include "engine/tree/layout.h"

namespace engine::types {

// Field has Names (the name list construct, or null) and Colon (or null).
template <class Field>
std::int16_t MeasureFieldNames(Construct& c) {
  auto& field = static_cast<Field&>(c);
  field.LeftWidth = field.Names ? WrittenLastLineWidth(*field.Names, DeclarationIndentColumns(0), true) : 0;
  return field.LeftWidth;
}

template <class Field>
void PadFieldColon(Construct& c, std::int16_t column) {
  auto& field = static_cast<Field&>(c);
  if (field.Colon) field.Colon->PreSpaces = LineUpPadding(column, field.LeftWidth);
}

}  // namespace engine::types
