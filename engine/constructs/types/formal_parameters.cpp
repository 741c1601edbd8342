#include "engine/constructs/types/formal_parameters.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void FormalParameterList::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Formal Parameter List";
  AppendChild(first);
  bool sectionNext = true;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (sectionNext) {
      ParseChild<FormalParameterTypeSection>(t, kCloseParenOrSemicolon);
      sectionNext = false;
      continue;
    }
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      sectionNext = true;
      continue;
    }
    if (t->Kind == kKindRightParen) {
      AppendChild(t);
      return;
    }
    Reject(t, "Parsing Error in <Formal Parameter List>, semicolon or closed paren expected but not found.");
  }
}

void FormalParameterTypeSection::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Formal Parameter Type Section";
  int namesSet;
  if (set == kCloseParenOrSemicolon)
    namesSet = kCloseParenSemicolonColon;
  else if (set == kCloseBracketOrSemicolon)
    namesSet = kCloseBracketSemicolonColon;
  else
    Reject(first, "Parser Error in <Formal Parameter Type Section>, invalid closing set as parameter.");

  enum { kStart, kNames, kColon, kType, kOf, kElementType } state = kStart;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kStart:
        if (t->Kind == kKindVar || t->Kind == kKindConst || t->Kind == kKindOut) {
          AppendChild(t);
          state = kNames;
          break;
        }
        [[fallthrough]];
      case kNames:
        ParseChild(CON_IDENTIFIER_LIST, t, namesSet);
        state = kColon;
        break;
      case kColon:
        if (t->Kind == kKindColon) {
          AppendChild(t);
          state = kType;
          break;
        }
        // Untyped, as in "var Buffer".
        if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        }
        Reject(t, "Parsing Error in <Formal Parameter Type Section>, unidentifiable token encountered in construct.");
      case kType:
        AppendChild(t);
        if (t->Kind != kKindArray) return;
        state = kOf;
        break;
      case kOf:
        if (t->Kind != kKindOf)
          Reject(t, "Parsing Error in <Formal Parameter Type Section>, OF expected but not found.");
        AppendChild(t);
        state = kElementType;
        break;
      case kElementType: AppendChild(t); return;
    }
  }
}

}  // namespace engine
