#pragma once
// Record types: "record", the field list, "end". A field list holds field
// declarations separated by ";" and optionally a variant part, whose
// variants each hold a field list of their own in parentheses. The record
// indents its lines by the "VarTypes\RecordSection" levels from the line that
// holds the type, the variant part its variants one level below its "case";
// the field list lines up the colons of its fields, each field spaces its
// own colon.

#include <cstdint>

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class RecordType final : public TypeConstruct {
 public:
  // base + by, but never below 0: no line begins left of the margin, and a
  // level kept there leaves what is nested inside standing deeper and the
  // continuation lines measured from it at their column.
  static std::int16_t Level(std::int16_t base, std::int16_t by);

  RecordType() : TypeConstruct(CON_RECORD_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  // "record" and "end" at the keyword level, what stands between them at
  // the declaration level.
  void Manipulate() override;
};

// Built with { end } in a record and with { ) } in a variant; its fields and
// variant part end at { end ; } or { ) ; } respectively.
class VariantPart;

class FieldList final : public TypeConstruct {
 public:
  FieldList() : TypeConstruct(CON_FIELD_LIST) {}
  void Parse(Token* first, int terminationSet) override;
  // The colon line-up of its fields, then the default walk.
  void Manipulate() override;

 private:
  // After the first variant: further variants, each after its ";".
  void ParseVariants(VariantPart& variants, int endSet, int innerSet);
};

// Names, ":" and the type of one record field.
class FieldListIdListWithType final : public TypeConstruct {
 public:
  FieldListIdListWithType() : TypeConstruct(CON_FIELD_LIST_ID_LIST_WITH_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  // The colon spacing, then the default walk.
  void Manipulate() override;

  // The line-up keeps the width of the last line of the names in LeftWidth.
  Construct* Names = nullptr;
  Token* Colon = nullptr;
  // Set by the field list before its line-up: only fields that begin their
  // line are lined up.
  bool BeginsLine = false;
};

// "case", an optional tag name and ":", the tag type, "of" and the variants.
class VariantPart final : public TypeConstruct {
 public:
  VariantPart() : TypeConstruct(CON_VARIANT_PART) {}
  void Parse(Token* first, int terminationSet) override;
  // "case" at the level in force, the rest one level deeper.
  void Manipulate() override;
  // Takes the ";" that its field list met after a variant and the variant
  // that follows it; the field list has already seen that one comes.
  void ParseAdditionalVariant(Token* semicolon, int terminationSet);
  // The ";" after a variant that another variant follows; the newlines and
  // comments before it are appended.
  Token* NextTokenAfterVariant() { return NextCodeToken(ConstructTitle(CON_FIELD_LIST)); }
};

// Labels separated by ",", ":", and a field list in parentheses.
class Variant final : public TypeConstruct {
 public:
  Variant() : TypeConstruct(CON_VARIANT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

}  // namespace engine
