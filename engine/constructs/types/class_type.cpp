/*
 * Reads class types and class references, and lays out class bodies. ClassType::Parse builds a
 * flat row of tokens and ComponentLists; each list gives back the token that ends it, and the
 * class reads it again to choose between another section and the end. ClassType::Manipulate walks
 * the same row and moves the shared output indent level by differences, leaving it as it found it.
 * The level has to be set before a list is emitted, because the list measures its fields from that
 * indentation.
 */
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
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind == kKindLeftParen) {
    AppendChild(t);
    ParseChild(CON_IDENTIFIER_LIST, NextCodeToken(), kCloseParenSet);
    t = NextCodeToken();
    if (t->Kind != kKindRightParen) Reject(t, "Parsing Error in <Class Type>, closed paren token expected but not found.");
    AppendChild(t);
    t = NextCodeToken();
  }
  // Nothing but "class" or "class(TBase)": a forward declaration.
  if (InTerminationSet(*t, set)) {
    tokenizer().GiveBack();
    return;
  }
  for (;;) {
    if (IsVisibilityKeyword(t->Kind)) {
      AppendChild(t);
      t = NextCodeToken();
      // In "class private end" the end is taken here and no list is built, while "class end" goes
      // on and gets an empty one.
      if (t->Kind == kKindEnd) break;
    }
    // Another visibility keyword right after one leaves an empty list.
    ParseChild<ComponentList>(t, kEndOrVisibility);
    t = NextCodeToken();
    if (t->Kind == kKindEnd) break;
    if (!IsVisibilityKeyword(t->Kind))
      Reject(t, "Parsing Error in <Class Type>, end token or visibility specifier token expected but not found.");
  }
  AppendChild(t);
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
  // True while the level stands at B + D. With B = 4, D = 2, S = 1 and E = 0, private is written
  // at 5 and its members at 6; a following public goes back to 5, then 6, and end is written at 4.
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
  // After end the level is B + E, so E comes off. A forward "class(TBase)" has only the raise
  // after ")" to undo.
  if (endSeen)
    raise(-end);
  else if (membersIndented)
    raise(-members);
}

void ComponentList::Parse(Token* first, int set) {
  // Fields come first; after a method or property only further methods and
  // properties.
  bool fieldsAllowed = true;
  for (Token* t = CodeToken(first);; t = NextCodeToken()) {
    switch (t->Kind) {
      case kKindClass:
      case kKindProcedure:
      case kKindFunction:
      case kKindConstructor:
      case kKindDestructor:
        // The method gets a wider set than the list's own, because another method or a property
        // may follow it as well as the end of the list.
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
    // Whatever is not recognised above counts as the start of a field, so a stray token is
    // reported from within the field.
    ParseChild<FieldDefinition>(t, set);
  }
}

void ComponentList::Manipulate() {
  const FormatOptions& o = options();
  // Comma spacing goes before the line-up, which measures the names as written: "a,b" with one
  // space after the comma is 4 wide, not 3.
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
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Class Reference Type>, OF token expected but not found.");
  AppendChild(t);
  // The type ends with the name, so the terminator stays unread and needs no GiveBack.
  AppendChild(NextCodeToken());  // the class name
}

}  // namespace engine
