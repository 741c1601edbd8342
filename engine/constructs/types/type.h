#pragma once
// Type: the grammar rule for a type wherever a declaration needs one. It
// decides from the first token (and, for a name, the token after it) which
// type construct to build; a plain type name stays a token of its own.
// OrdinalType, StringType and PointerType are the simple types it builds.
// None of them lays anything out: their tokens keep the source spacing.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class Type final : public TypeConstruct {
 public:
  Type() : TypeConstruct(CON_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// An ordinal type keyword, a plain name, an enumeration in parentheses or a
// subrange of two free expressions around "..".
class OrdinalType final : public TypeConstruct {
 public:
  OrdinalType() : TypeConstruct(CON_ORDINAL_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "string", optionally with a length in brackets.
class StringType final : public TypeConstruct {
 public:
  StringType() : TypeConstruct(CON_STRING_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "^" and the base type's name.
class PointerType final : public TypeConstruct {
 public:
  PointerType() : TypeConstruct(CON_POINTER_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
