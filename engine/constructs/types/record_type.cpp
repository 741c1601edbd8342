#include "engine/constructs/types/record_type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/type.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void RecordType::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Record Type";
  AppendChild(first);
  bool fieldsRead = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (t->Kind == kKindEnd) {
      AppendChild(t);
      return;
    }
    if (fieldsRead) Reject(t, "Parsing Error in <Record Type>, end token expected but not found.");
    ParseChild<FieldList>(t, kEndSet);
    fieldsRead = true;
  }
}

void FieldList::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Field List";
  const bool inRecord = set == kEndSet;
  const int endSet = inRecord ? kEndSet : kCloseParenSet;
  const int innerSet = inRecord ? kEndOrSemicolon : kCloseParenOrSemicolon;
  enum { kField, kAfterField, kAfterVariant } state = kField;
  VariantPart* variants = nullptr;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (InTerminationSet(*t, endSet)) {
      tokenizer().GiveBack();
      return;
    }
    switch (state) {
      case kField:
        if (t->Kind == kKindCase) {
          variants = &ParseChild<VariantPart>(t, innerSet);
          state = kAfterVariant;
        } else {
          ParseChild<FieldListIdListWithType>(t, innerSet);
          state = kAfterField;
        }
        break;
      case kAfterField:
        if (t->Kind != kKindSemicolon)
          Reject(t, "Parsing Error in <Field List>, unidentifiable token encountered in construct.");
        AppendChild(t);
        state = kField;
        break;
      case kAfterVariant: {
        if (t->Kind != kKindSemicolon)
          Reject(t, "Parsing Error in <Field List>, concluding token (1) expected but not found.");
        // A ";" before the end of the list is the list's own; any other
        // separates two variants.
        std::optional<types::Ahead> next = types::LookPastNewlinesAndComments();
        if (!next) Reject(t, "Parsing Error in <Field List>, unexpected end of input.");
        if (InTerminationSet(next->Kind, endSet)) {
          AppendChild(t);
          return;
        }
        if (!variants) Reject(t, "Critical Error in <Field List> construct.");
        variants->ParseAdditionalVariant(t, innerSet);
        break;
      }
    }
  }
}

void FieldListIdListWithType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Field List IdList";
  enum { kNames, kColon, kType } state = kNames;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kNames:
        ParseChild(CON_IDENTIFIER_LIST, t, kColonSet);
        state = kColon;
        break;
      case kColon:
        if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Field List IdList>, COLON expected but not found.");
        AppendChild(t);
        state = kType;
        break;
      case kType: ParseChild<Type>(t, set); return;
    }
  }
}

void VariantPart::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Variant Part";
  AppendChild(first);
  enum { kTag, kTagColon, kTagType, kOf, kFirstVariant } state = kTag;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kTag: {
        // "case Kind: TKind of" names the tag; "case TKind of" does not.
        std::optional<types::Ahead> next = types::LookPastNewlinesAndComments();
        if (!next) Reject(t, "Parsing Error in <Variant Part>, unexpected end of input.");
        if (next->Kind == kKindColon) {
          AppendChild(t);
          state = kTagColon;
        } else {
          ParseChild<OrdinalType>(t, kOfSet);
          state = kOf;
        }
        break;
      }
      case kTagColon:
        if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Variant Part>, colon expected but not found");
        AppendChild(t);
        state = kTagType;
        break;
      case kTagType:
        ParseChild<OrdinalType>(t, kOfSet);
        state = kOf;
        break;
      case kOf:
        if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Variant Part>, OF token expected but not found.");
        AppendChild(t);
        state = kFirstVariant;
        break;
      case kFirstVariant: ParseChild<Variant>(t, set); return;
    }
  }
}

void VariantPart::ParseAdditionalVariant(Token* semicolon, int set) {
  AppendChild(semicolon);
  for (;;) {
    Token* t = tokenizer().GetToken();
    if (!t) fail("Parsing Error in <Type>, unexpected end of input in additional parsing.");
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    ParseChild<Variant>(t, set);
    return;
  }
}

void Variant::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Variant";
  enum { kLabel, kAfterLabel, kOpen, kFields, kClose } state = kLabel;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kLabel:
        ParseChild<Expression>(t, kCommaOrColon);
        state = kAfterLabel;
        break;
      case kAfterLabel:
        if (t->Kind == kKindColon)
          state = kOpen;
        else if (t->Kind == kKindComma)
          state = kLabel;
        else
          Reject(t, "Parsing Error in <Variant>, comma or colon expected but not found.");
        AppendChild(t);
        break;
      case kOpen:
        if (t->Kind != kKindLeftParen) Reject(t, "Parsing Error in <Variant>, open paren expected but not found.");
        AppendChild(t);
        state = kFields;
        break;
      case kFields:
        ParseChild<FieldList>(t, kCloseParenSet);
        state = kClose;
        break;
      case kClose:
        if (t->Kind != kKindRightParen)
          Reject(t, "Parsing Error in <Variant>, closed paren token expected but not found.");
        AppendChild(t);
        return;
    }
  }
}

}  // namespace engine
