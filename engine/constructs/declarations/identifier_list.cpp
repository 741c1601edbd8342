/*
 * Reads comma-separated names, and the uses clause built on such a list, and later sets their
 * spacing. The list switches between expecting a name and expecting a comma or its end. It gives
 * the ending token back, so the caller has to read that token itself, as the uses clause does for
 * its ";". The clause also keeps a pointer to the list, through which Manipulate sets the comma
 * spacing before the section is emitted.
 */
#include "engine/constructs/declarations/identifier_list.h"

#include "engine/constructs/declarations/section_layout.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

// ---- IdentifierList ----

void IdentifierList::Parse(Token* first, int set) {
  bool expectName = true;
  for (Token* t = first;; t = NextCodeToken()) {
    if (IsNewlineOrComment(*t)) {  // only the first token can be one
      AppendChild(t);
      continue;
    }
    const bool ends = InTerminationSet(*t, set);
    // While a name is due, the ending token is an error, so both an empty list and "A, ;" are
    // rejected.
    if (expectName) {
      if (t->Kind == kKindComma || ends)
        Reject(t, "Parsing Error in <Identifier List>, identifier expected but not found.");
      AppendChild(t);
      expectName = false;
    } else if (t->Kind == kKindComma) {
      AppendChild(t);
      expectName = true;
    } else if (ends) {
      tokenizer().GiveBack();
      return;
    } else {
      Reject(t, "Parsing Error in <Identifier List>, unidentifiable token in construct.");
    }
  }
}

void IdentifierList::SetCommaSpacing(std::int16_t before, std::int16_t after) {
  bool afterComma = false;
  for (Node* n = FirstChild; n; n = n->Next) {
    if (!n->IsToken()) continue;
    Token& t = *static_cast<Token*>(n);
    // Tested before the comma, so that the flag reaches the token after it: with before 0 and
    // after 1, "A ,B" becomes "A, B".
    if (afterComma) {
      t.PreSpaces = after;
      afterComma = false;
    }
    if (t.Kind == kKindComma) {
      t.PreSpaces = before;
      afterComma = true;
    }
  }
}

void IdentifierList::Manipulate() {
  RebaseFrom(output().IndentColumns(), false);
  EmitChildren();
}

// ---- UsesClause ----

void UsesClause::Parse(Token* first, int) {
  AppendChild(first);
  List = &ParseChild<IdentifierList>(NextCodeToken(), kSemicolonSet);
  AppendChild(NextAnyToken());  // the ";" that ended the list
}

void UsesClause::Manipulate() {
  const FormatOptions& o = options();
  if (o.flag(Option::UsesCommaModifySpacing) && List)
    List->SetCommaSpacing(o.value(Option::UsesCommaSpacesBefore), o.value(Option::UsesCommaSpacesAfter));
  PlaceSectionKeyword(*this, o.group(settings::Group::Uses)[settings::SingleLineOption]);
  EmitSection(*this, o.value(Option::UsesKeywordIndent), o.value(Option::UsesDeclarationIndent));
}

}  // namespace engine
