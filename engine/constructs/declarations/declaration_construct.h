#pragma once
// The common base of the declaration constructs: their Parse routines read
// past newline and comment tokens, which stay where they stood.

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/construct.h"
#include "engine/tree/termination_sets.h"

namespace engine {

class DeclarationConstruct : public Construct {
 public:
  using Construct::Construct;

 protected:
  // The next token that is neither a newline nor a comment; those met on
  // the way are appended. At the end of the input fails with the
  // construct's "unexpected end of input" message.
  Token* NextCodeToken();
  // The next token at all, failing likewise at the end of the input.
  Token* NextAnyToken() { return NextToken(ConstructTitle(Id)); }

  // A section: its keyword, then Declaration after Declaration until a token
  // of the set, which is given back. The first one is taken whatever it is.
  template <class Declaration>
  void ParseSection(Token* keyword, int terminationSet) {
    AppendChild(keyword);
    ParseChild<Declaration>(NextCodeToken(), kNoSet);
    for (;;) {
      Token* t = NextCodeToken();
      if (InTerminationSet(*t, terminationSet)) {
        tokenizer().GiveBack();
        return;
      }
      ParseChild<Declaration>(t, kNoSet);
    }
  }
};

}  // namespace engine
