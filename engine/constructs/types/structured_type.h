#pragma once
// StructuredType: an optional "packed", then an array, record, set, file or
// class type, or the bare "class" of a forward declaration. ArrayType,
// SetType and FileType are the simple ones among them. None lays anything
// out, except that "packed" begins a record as "record" does.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class StructuredType final : public TypeConstruct {
 public:
  StructuredType() : TypeConstruct(CON_STRUCTURED_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  // A line that begins with the "packed" of a record stands at the record's
  // keyword level.
  void Manipulate() override;
};

// "array", index types in brackets, "of", the element type. Only arrays with
// an index list are accepted.
class ArrayType final : public TypeConstruct {
 public:
  ArrayType() : TypeConstruct(CON_ARRAY_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "set of" and the base type.
class SetType final : public TypeConstruct {
 public:
  SetType() : TypeConstruct(CON_SET_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "file", optionally "of" and the component type's name.
class FileType final : public TypeConstruct {
 public:
  FileType() : TypeConstruct(CON_FILE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
