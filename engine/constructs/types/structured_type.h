#pragma once
// StructuredType: an optional "packed", then an array, record, set, file or
// class type, or the bare "class" of a forward declaration. ArrayType,
// SetType and FileType are the simple ones among them. None lays anything
// out.

#include "engine/tree/construct.h"

namespace engine {

class StructuredType final : public Construct {
 public:
  StructuredType() : Construct(CON_STRUCTURED_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "array", index types in brackets, "of", the element type. Only arrays with
// an index list are accepted.
class ArrayType final : public Construct {
 public:
  ArrayType() : Construct(CON_ARRAY_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "set of" and the base type.
class SetType final : public Construct {
 public:
  SetType() : Construct(CON_SET_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "file", optionally "of" and the component type's name.
class FileType final : public Construct {
 public:
  FileType() : Construct(CON_FILE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
