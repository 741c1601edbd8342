/*
 * Reads a type section as a run of name, "=", type and ";" and emits it with separate indent
 * levels for the keyword and the declarations, leaving the token that ends the section to be read
 * again.
 */
#include "engine/constructs/declarations/type_declaration.h"

#include "engine/constructs/declarations/section_layout.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void TypeDeclaration::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  for (;;) {
    AppendChild(t);  // the type's name, whatever token it is
    t = NextCodeToken();
    if (t->Kind != kKindEqual) Reject(t, "Parsing Error in <Type Declaration>, equal token excpected but not found.");
    AppendChild(t);
    ParseChild(CON_TYPE, NextCodeToken(), kSemicolonSet);
    t = NextCodeToken();
    if (t->Kind != kKindSemicolon) Reject(t, "Parsing Error in <Type Declaration>, semicolon expected but not found.");
    AppendChild(t);
    t = NextCodeToken();
    // Tested only after a ";": a token outside the set is taken as the next declaration's name.
    if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    }
  }
}

void TypeDeclaration::Manipulate() {
  const FormatOptions& o = options();
  EmitSection(*this, o.value(settings::Option::TypeKeywordIndent), o.value(settings::Option::TypeDeclarationIndent));
}

}  // namespace engine
