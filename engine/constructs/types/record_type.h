#pragma once
// Record types: "record", the field list, "end". A field list holds field
// declarations separated by ";" and optionally a variant part, whose
// variants each hold a field list of their own in parentheses. None of them
// lays anything out.

#include "engine/tree/construct.h"

namespace engine {

class RecordType final : public Construct {
 public:
  RecordType() : Construct(CON_RECORD_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// Built with { end } in a record and with { ) } in a variant; its fields and
// variant part end at { end ; } or { ) ; } respectively.
class FieldList final : public Construct {
 public:
  FieldList() : Construct(CON_FIELD_LIST) {}
  void Parse(Token* first, int terminationSet) override;
};

// Names, ":" and the type of one record field.
class FieldListIdListWithType final : public Construct {
 public:
  FieldListIdListWithType() : Construct(CON_FIELD_LIST_ID_LIST_WITH_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// "case", an optional tag name and ":", the tag type, "of" and the variants.
class VariantPart final : public Construct {
 public:
  VariantPart() : Construct(CON_VARIANT_PART) {}
  void Parse(Token* first, int terminationSet) override;
  // Takes the ";" that its field list met after a variant and the variant
  // that follows it; the field list has already seen that one comes.
  void ParseAdditionalVariant(Token* semicolon, int terminationSet);
};

// Labels separated by ",", ":", and a field list in parentheses.
class Variant final : public Construct {
 public:
  Variant() : Construct(CON_VARIANT) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
