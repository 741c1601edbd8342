#include "engine/constructs/types/class_type.h"

#include "engine/constructs/types/class_members.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;
using types::IsVisibilityKeyword;

void ClassType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Class Type";
  AppendChild(first);
  enum { kStart, kHeritage, kCloseParen, kAfterHeritage, kAfterMembers, kAfterVisibility } state = kStart;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kStart:
      case kAfterHeritage:
        if (state == kStart && t->Kind == kKindLeftParen) {
          AppendChild(t);
          state = kHeritage;
          break;
        }
        // Nothing but "class" or "class(TBase)": a forward declaration.
        if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        }
        if (IsVisibilityKeyword(t->Kind)) {
          AppendChild(t);
          state = kAfterVisibility;
          break;
        }
        ParseChild<ComponentList>(t, kEndOrVisibility);
        state = kAfterMembers;
        break;
      case kAfterVisibility:
        if (t->Kind == kKindEnd) {
          AppendChild(t);
          return;
        }
        // Another visibility keyword right after one leaves an empty list.
        ParseChild<ComponentList>(t, kEndOrVisibility);
        state = kAfterMembers;
        break;
      case kHeritage:
        ParseChild(CON_IDENTIFIER_LIST, t, kCloseParenSet);
        state = kCloseParen;
        break;
      case kCloseParen:
        if (t->Kind != kKindRightParen)
          Reject(t, "Parsing Error in <Class Type>, closed paren token expected but not found.");
        AppendChild(t);
        state = kAfterHeritage;
        break;
      case kAfterMembers:
        if (t->Kind == kKindEnd) {
          AppendChild(t);
          return;
        }
        if (!IsVisibilityKeyword(t->Kind))
          Reject(t,
                 "Parsing Error in <Class Type>, end token or visibility specifier token expected but not found.");
        AppendChild(t);
        state = kAfterVisibility;
        break;
    }
  }
}

// Relative to the level B of the line that holds "class": visibility
// keywords at B + S, members (and whatever stands between the heritage list
// and the first keyword) at B + D, "end" at B + E.
void ClassType::Manipulate() {
  const FormatOptions& o = options();
  const std::int16_t members = o.value(Option::ClassDeclarationIndent);
  const std::int16_t scope = o.value(Option::ClassScopeIndent);
  const std::int16_t end = o.value(Option::ClassKeywordEndIndent);
  OutputManager& out = output();
  auto raise = [&out](int by) { out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel + by); };
  bool membersIndented = false;
  bool endSeen = false;
  auto indentMembers = [&] {
    if (membersIndented) return;
    raise(members);
    membersIndented = true;
  };
  for (Node* child = FirstChild; child; child = child->Next) {
    if (!child->IsToken()) {
      if (static_cast<Construct*>(child)->Id == CON_COMPONENT_LIST) indentMembers();
      EmitChild(child);
      continue;
    }
    Token& t = *static_cast<Token*>(child);
    if (IsVisibilityKeyword(t.Kind)) {
      raise(membersIndented ? scope - members : scope);
      t.Output();
      raise(members - scope);
      membersIndented = true;
    } else if (t.Kind == kKindEnd) {
      indentMembers();
      raise(end - members);
      t.Output();
      endSeen = true;
    } else {
      t.Output();
      if (t.Kind == kKindRightParen) indentMembers();
    }
  }
  if (endSeen)
    raise(-end);
  else if (membersIndented)
    raise(-members);
}

void ComponentList::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Component List";
  bool fieldsAllowed = true;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (t->Kind) {
      case kKindClass:
      case kKindProcedure:
      case kKindFunction:
      case kKindConstructor:
      case kKindDestructor:
        ParseChild<MethodDefinition>(t, kClassMemberStart);
        fieldsAllowed = false;
        continue;
      case kKindProperty:
        ParseChild(CON_PROPERTY_DEFINITION, t, set);
        fieldsAllowed = false;
        continue;
      default: break;
    }
    if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    }
    if (!fieldsAllowed) Reject(t, "Parser Error in <Component List>, unable to determine sub-construct from input.");
    ParseChild<FieldDefinition>(t, set);
  }
}

void ComponentList::Manipulate() {
  const FormatOptions& o = options();
  if (o.flag(Option::ClassCommaModifySpacing)) {
    for (Node* n = FirstChild; n; n = n->Next)
      if (!n->IsToken() && static_cast<Construct*>(n)->Id == CON_FIELD_DEFINITION)
        static_cast<FieldDefinition*>(n)->SetCommaSpacing(o.value(Option::ClassCommaSpacesBefore),
                                                           o.value(Option::ClassCommaSpacesAfter));
  }
  if (o.flag(Option::ClassLineUpColons)) FieldDefinition::LineUpColons(*this);
  EmitChildren();
}

void ClassReferenceType::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Class Reference Type";
  AppendChild(first);
  bool ofSeen = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (!ofSeen && t->Kind != kKindOf)
      Reject(t, "Parsing Error in <Class Reference Type>, OF token expected but not found.");
    AppendChild(t);
    if (ofSeen) return;
    ofSeen = true;
  }
}

}  // namespace engine
