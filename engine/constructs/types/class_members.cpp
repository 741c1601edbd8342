#include "engine/constructs/types/class_members.h"

#include "engine/constructs/declarations/identifier_list.h"
#include "engine/constructs/declarations/section_layout.h"
#include "engine/constructs/types/type.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

void FieldDefinition::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Field Definition";
  enum { kNames, kColon, kType, kSemicolon } state = kNames;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kNames:
        if (t->Kind == kKindColon)
          Reject(t, "Parsing Error in <Field Definition>, identifier list expected but not found.");
        Names = &static_cast<IdentifierList&>(ParseChild(CON_IDENTIFIER_LIST, t, kColonSet));
        state = kColon;
        break;
      case kColon:
        if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Field Definition>, colon token expected but not found.");
        AppendChild(t);
        Colon = t;
        state = kType;
        break;
      case kType:
        ParseChild<Type>(t, kSemicolonSet);
        state = kSemicolon;
        break;
      case kSemicolon:
        if (t->Kind != kKindSemicolon)
          Reject(t, "Parsing Error in <Field Definition>, semicolon token expected but not found.");
        AppendChild(t);
        return;
    }
  }
}

void FieldDefinition::SetCommaSpacing(std::int16_t before, std::int16_t after) {
  if (Names) Names->SetCommaSpacing(before, after);
}

void FieldDefinition::Manipulate() {
  const FormatOptions& o = options();
  if (Colon && o.flag(Option::ClassColonModifySpacing))
    SpaceOperator(*Colon, o.value(Option::ClassColonSpacesBefore), o.value(Option::ClassColonSpacesAfter));
  EmitChildren();
}

// The class type has already raised the level to that of its members, so
// the names are measured from the current indentation.
void FieldDefinition::LineUpColons(Construct& list) {
  const FormatOptions& o = options();
  LineUpRule rule{
      [](const Construct& c) { return c.Id == CON_FIELD_DEFINITION; },
      [](Construct& c) {
        auto& field = static_cast<FieldDefinition&>(c);
        field.LeftWidth = field.Names ? WrittenLastLineWidth(*field.Names, DeclarationIndentColumns(0), true) : 0;
        return field.LeftWidth;
      },
      [](Construct& c, std::int16_t column) {
        auto& field = static_cast<FieldDefinition&>(c);
        if (field.Colon) field.Colon->PreSpaces = LineUpPadding(column, field.LeftWidth);
      },
      o.value(Option::ClassMinCount),
      o.value(Option::ClassMaxSpaces),
      o.flag(Option::ClassCommentsStop),
      o.flag(Option::ClassBlanksStop),
  };
  LineUpDeclarations(list, rule);
}

void MethodDefinition::Parse(Token* first, int set) {
  // The message names another construct; it is the text users know.
  static constexpr const char* kTitle = "String Type";
  // The directives come in a fixed order, each at most once: a binding
  // directive, a calling convention, then abstract or override, which ends
  // the definition.
  enum {
    kStart,
    kAfterClass,
    kProcedureHeading,
    kFunctionHeading,
    kHeadingSemicolon,
    kAnyDirective,
    kAfterBinding,
    kAfterConvention,
    kMessageValue,
    kBindingSemicolon,
    kConventionSemicolon,
    kFinalSemicolon,
  } state = kStart;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    const TokenKind k = t->Kind;
    switch (state) {
      case kStart:
      case kAfterClass:
        if (state == kStart && k == kKindClass) {
          state = kAfterClass;
        } else if (k == kKindProcedure || k == kKindConstructor || k == kKindDestructor) {
          state = kProcedureHeading;
        } else if (k == kKindFunction) {
          state = kFunctionHeading;
        } else {
          Reject(t, "Parsing Error in <Method Definition>, unidentifiable token in construct.");
        }
        AppendChild(t);
        continue;
      case kProcedureHeading:
      case kFunctionHeading:
        ParseChild(state == kProcedureHeading ? CON_PROCEDURE_HEADING : CON_FUNCTION_HEADING, t, kSemicolonSet);
        state = kHeadingSemicolon;
        continue;
      case kHeadingSemicolon:
        if (k != kKindSemicolon)
          Reject(t, "Parsing Error in <Method Definition>, semicolon token expected but not found.");
        AppendChild(t);
        state = kAnyDirective;
        continue;
      case kMessageValue:
        AppendChild(t);
        state = kBindingSemicolon;
        continue;
      case kBindingSemicolon:
      case kConventionSemicolon:
      case kFinalSemicolon:
        if (k != kKindSemicolon) {
          const char* which = state == kBindingSemicolon ? "second" : state == kConventionSemicolon ? "third" : "fourth";
          Reject(t, std::string("Parsing Error in <Method Definition>, ") + which +
                        " semicolon token expected but not found.");
        }
        AppendChild(t);
        if (state == kFinalSemicolon) return;
        state = state == kBindingSemicolon ? kAfterBinding : kAfterConvention;
        continue;
      case kAnyDirective:
        if (k == kKindVirtual || k == kKindDynamic) {
          AppendChild(t);
          state = kBindingSemicolon;
          continue;
        }
        if (k == kKindMessage) {
          AppendChild(t);
          state = kMessageValue;
          continue;
        }
        [[fallthrough]];
      case kAfterBinding:
        if (types::IsMethodCallingConvention(k)) {
          AppendChild(t);
          state = kConventionSemicolon;
          continue;
        }
        [[fallthrough]];
      case kAfterConvention:
        if (k == kKindAbstract || k == kKindOverride) {
          AppendChild(t);
          state = kFinalSemicolon;
          continue;
        }
        if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        }
        Reject(t, "Parsing Error in <Method Definition>, method directives or end of construct expected but not found.");
    }
  }
}

}  // namespace engine
