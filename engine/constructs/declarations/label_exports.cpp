/*
 * Reads label declarations and exports clauses, appending each token in source order. Both
 * declarations loop over items and separators until they have taken their own ";". An exports
 * entry is read with comma and semicolon as its ending set and leaves either one to the
 * declaration, which appends it and decides whether to go on.
 */
#include "engine/constructs/declarations/label_exports.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void LabelDeclaration::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    AppendChild(NextCodeToken());  // a label: any token is taken
    Token* t = NextCodeToken();
    if (t->Kind != kKindComma && t->Kind != kKindSemicolon)
      Reject(t, "Parsing Error in <Label Declaration>, comma or semicolon expected but not found.");
    AppendChild(t);
    if (t->Kind == kKindSemicolon) return;
  }
}

void ExportsDeclaration::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    Token* t = NextCodeToken();
    // Also reached after a separator, so "exports A,;" ends here without an empty second entry.
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      return;
    }
    ParseChild<ExportsEntry>(t, kCommaOrSemicolon);
    t = NextCodeToken();
    if (t->Kind != kKindComma && t->Kind != kKindSemicolon)
      Reject(t, "Parsing Error in <Exports Declaration>, COMMA or SEMICOLON expected but not found.");
    AppendChild(t);
    if (t->Kind == kKindSemicolon) return;
  }
}

void ExportsEntry::Parse(Token* first, int set) {
  Tokenizer& tk = tokenizer();
  // An entry may be empty: a "," right after the last one.
  if (InTerminationSet(*first, set)) {
    tk.GiveBack();
    return;
  }
  ParseChild(CON_VARIABLE_IDENTIFIER, first, set);
  for (;;) {
    Token* t = NextCodeToken();
    switch (t->Kind) {
      case kKindIndex:
      case kKindName:
        AppendChild(t);
        AppendChild(NextCodeToken());  // the index or the exported name
        break;
      // Nothing is given back here, because the token after resident has not been read yet.
      case kKindResident: AppendChild(t); return;
      default:
        if (InTerminationSet(*t, set)) {
          tk.GiveBack();
          return;
        }
        Reject(t, "Parsing Error in <Exports Entry>, unidentifiable token encountered in construct.");
    }
  }
}

}  // namespace engine
