#include "engine/constructs/types/type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using types::IsOrdinalTypeKeyword;
using types::IsRealTypeKeyword;
using types::LookPastNewlinesAndComments;

namespace {

// The construct that a type beginning with this keyword is; CON_UNDEFINED
// for every other token.
ConstructId TypeConstructFor(TokenKind kind) {
  switch (kind) {
    case kKindString: return CON_STRING_TYPE;
    case kKindPacked:
    case kKindArray:
    case kKindRecord:
    case kKindClass:
    case kKindSet:
    case kKindFile: return CON_STRUCTURED_TYPE;
    case kKindCaret: return CON_POINTER_TYPE;
    case kKindProcedure:
    case kKindFunction: return CON_PROCEDURAL_TYPE;
    case kKindInterface: return CON_INTERFACE_TYPE;
    case kKindDispinterface: return CON_DISPATCH_INTERFACE_TYPE;
    default: return CON_UNDEFINED;
  }
}

}  // namespace

void Type::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Type";
  bool afterTypeKeyword = false;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    // "type" takes the one token after it, whatever it is.
    if (afterTypeKeyword) {
      AppendChild(t);
      return;
    }
    if (t->Kind == kKindLeftParen || IsOrdinalTypeKeyword(t->Kind)) {
      ParseChild<OrdinalType>(t, kNoSet);
      return;
    }
    if (IsRealTypeKeyword(t->Kind) || t->Kind == kKindVariant) {
      AppendChild(t);
      return;
    }
    if (ConstructId sub = TypeConstructFor(t->Kind)) {
      ParseChild(sub, t, set);
      return;
    }
    if (t->Kind == kKindType) {
      AppendChild(t);
      afterTypeKeyword = true;
      continue;
    }
    // A name, a qualified name or a subrange: the token after the first one
    // tells them apart.
    std::optional<types::Ahead> next = LookPastNewlinesAndComments();
    if (!next) Reject(t, "Parsing Error in <Type>, unexpected end of input.");
    if (InTerminationSet(next->Kind, set)) {
      AppendChild(t);
    } else if (next->Kind == kKindPeriod && next->Count == 1) {
      ParseChild<VariableIdentifier>(t, set);
    } else {
      ParseChild<OrdinalType>(t, set);
    }
    return;
  }
}

void OrdinalType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Ordinal Type";
  enum { kStart, kNames, kRange, kCloseParen, kUpperBound } state = kStart;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kStart: {
        if (IsOrdinalTypeKeyword(t->Kind)) {
          AppendChild(t);
          return;
        }
        if (t->Kind == kKindLeftParen) {
          AppendChild(t);
          state = kNames;
          break;
        }
        std::optional<types::Ahead> next = LookPastNewlinesAndComments();
        if (!next) Reject(t, "Parsing Error in <Ordinal Type>, unexpected end of input.");
        if (InTerminationSet(next->Kind, set)) {
          AppendChild(t);
          return;
        }
        ParseChild<Expression>(t, kRangeSet);
        state = kRange;
        break;
      }
      case kNames:
        ParseChild(CON_IDENTIFIER_LIST, t, kCloseParenSet);
        state = kCloseParen;
        break;
      case kRange:
        if (t->Kind != kKindRange) Reject(t, "Parsing Error in <Ordinal Type>, ellipse expected but not found.");
        AppendChild(t);
        state = kUpperBound;
        break;
      case kCloseParen:
        if (t->Kind != kKindRightParen)
          Reject(t, "Parsing Error in <Ordinal Type>, closed paren token expected but not found.");
        AppendChild(t);
        return;
      case kUpperBound: ParseChild<Expression>(t, set); return;
    }
  }
}

void StringType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "String Type";
  AppendChild(first);
  enum { kOpen, kLength, kClose } state = kOpen;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kOpen:
        if (t->Kind == kKindLeftBracket) {
          AppendChild(t);
          state = kLength;
          break;
        }
        if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        }
        Reject(t, "Parsing Error in <String Type>, unidentifiable token in construct.");
      case kLength:
        ParseChild<Expression>(t, kCloseBracketSet);
        state = kClose;
        break;
      case kClose:
        if (t->Kind != kKindRightBracket)
          Reject(t, "Parsing Error in <String Type>, closed brace token expected but not found.");
        AppendChild(t);
        return;
    }
  }
}

void PointerType::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    Token* t = NextToken("Pointer Type");
    AppendChild(t);
    if (!IsNewlineOrComment(*t)) return;
  }
}

}  // namespace engine
