#include "engine/constructs/types/property.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/formal_parameters.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

bool StartsSpecifiers(TokenKind kind) {
  return kind == kKindRead || kind == kKindWrite || kind == kKindStored || kind == kKindDefault ||
         kind == kKindNodefault;
}

}  // namespace

void PropertyDefinition::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Property Definition";
  AppendChild(first);
  enum { kName, kShape, kAfterShape, kSemicolon, kAfterSemicolon, kDefaultSemicolon } state = kName;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kName:
        AppendChild(t);
        state = kShape;
        break;
      case kShape:
        if (t->Kind == kKindLeftBracket || t->Kind == kKindColon) {
          ParseChild<PropertyInterface>(t, set);
          state = kAfterShape;
          break;
        }
        [[fallthrough]];
      case kAfterShape:
        if (StartsSpecifiers(t->Kind)) {
          ParseChild<PropertySpecifiers>(t, kSemicolonSet);
          state = kSemicolon;
        } else if (t->Kind == kKindSemicolon) {
          AppendChild(t);
          state = kAfterSemicolon;
        } else {
          Reject(t, state == kShape
                        ? "Parsing Error in <Property Definition>, unidentifiable token (1) encountered in construct."
                        : "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct.");
        }
        break;
      case kSemicolon:
        if (t->Kind != kKindSemicolon)
          Reject(t, "Parsing Error in <Property Definition>, semicolon expected but not found.");
        AppendChild(t);
        state = kAfterSemicolon;
        break;
      case kAfterSemicolon:
        if (t->Kind != kKindDefault) {
          tokenizer().GiveBack();
          return;
        }
        AppendChild(t);
        state = kDefaultSemicolon;
        break;
      case kDefaultSemicolon:
        if (t->Kind != kKindSemicolon)
          Reject(t, "Parsing Error in <Property Definition>, SEMICOLON expected but not found.");
        AppendChild(t);
        return;
    }
  }
}

void PropertyInterface::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Property Interface";
  enum { kStart, kColon, kTypeName, kAfterType, kIndexValue } state = kStart;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kStart:
        if (t->Kind == kKindLeftBracket) {
          ParseChild<PropertyParameterList>(t, kNoSet);
          state = kColon;
          break;
        }
        if (t->Kind != kKindColon)
          Reject(t, "Parsing Error in <Property Interface>, open brace or colon expected but not found.");
        AppendChild(t);
        state = kTypeName;
        break;
      case kColon:
        if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Property Interface>, colon expected but not found.");
        AppendChild(t);
        state = kTypeName;
        break;
      case kTypeName:
        AppendChild(t);
        state = kAfterType;
        break;
      case kAfterType:
        if (t->Kind != kKindIndex) {
          tokenizer().GiveBack();
          return;
        }
        AppendChild(t);
        state = kIndexValue;
        break;
      case kIndexValue: AppendChild(t); return;
    }
  }
}

void PropertyParameterList::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Property Parameter List";
  AppendChild(first);
  bool sectionNext = true;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (sectionNext) {
      ParseChild<FormalParameterTypeSection>(t, kCloseBracketOrSemicolon);
      sectionNext = false;
      continue;
    }
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      sectionNext = true;
      continue;
    }
    if (t->Kind == kKindRightBracket) {
      AppendChild(t);
      return;
    }
    Reject(t, "Parsing Error in <Property Parameter List>, semicolon or closed brace expected but not found.");
  }
}

void PropertySpecifiers::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Property Specifiers";
  bool used[4] = {};  // read, write, implements, stored
  enum { kSpecifier, kName, kDefaultValue } state = kSpecifier;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kSpecifier: {
        int slot = t->Kind == kKindRead         ? 0
                   : t->Kind == kKindWrite      ? 1
                   : t->Kind == kKindImplements ? 2
                   : t->Kind == kKindStored     ? 3
                                                : -1;
        if (slot >= 0 && !used[slot]) {
          used[slot] = true;
          AppendChild(t);
          state = kName;
        } else if (t->Kind == kKindDefault) {
          AppendChild(t);
          state = kDefaultValue;
        } else if (t->Kind == kKindNodefault) {
          AppendChild(t);
          return;
        } else if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        } else {
          Reject(t, "Parsing Error in <Property Specifiers>, unidentifiable token in construct (1).");
        }
        break;
      }
      case kName:
        ParseChild<VariableIdentifier>(t, kNoSet);
        state = kSpecifier;
        break;
      case kDefaultValue: ParseChild<Expression>(t, set); return;
    }
  }
}

}  // namespace engine
