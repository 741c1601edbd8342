/*
 * Gathers newlines and comments into the construct while seeking the next code token.
 */
#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

Token* DeclarationConstruct::NextCodeToken() {
  for (;;) {
    Token* t = NextAnyToken();
    if (!IsNewlineOrComment(*t)) return t;
    AppendChild(t);
  }
}

}  // namespace engine
