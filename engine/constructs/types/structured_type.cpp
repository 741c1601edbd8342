#include "engine/constructs/types/structured_type.h"

#include "engine/constructs/types/type.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void StructuredType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Structured Type";
  bool packed = false;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (t->Kind) {
      case kKindPacked:
        if (packed) break;
        AppendChild(t);
        packed = true;
        continue;
      case kKindArray: ParseChild<ArrayType>(t, set); return;
      case kKindRecord: ParseChild(CON_RECORD_TYPE, t, kNoSet); return;
      case kKindSet: ParseChild<SetType>(t, set); return;
      case kKindFile: ParseChild<FileType>(t, set); return;
      case kKindClass: {
        // "class of" is a class reference; "class" right before the end of
        // the declaration a forward declaration.
        std::optional<types::Ahead> next = types::LookPastNewlinesAndComments();
        if (!next) Reject(t, "Parsing Error in <Structured Type>, unexpected end of input.");
        if (next->Kind == kKindOf)
          ParseChild(CON_CLASS_REFERENCE_TYPE, t, set);
        else if (InTerminationSet(next->Kind, set))
          AppendChild(t);
        else
          ParseChild(CON_CLASS_TYPE, t, set);
        return;
      }
      default: break;
    }
    Reject(t, "Parsing Error in <Structured Type>, unidentifiable token in construct.");
  }
}

void ArrayType::Parse(Token* first, int set) {
  // The message names the Type construct, as users know it.
  static constexpr const char* kTitle = "Type";
  AppendChild(first);
  enum { kOpen, kIndex, kAfterIndex, kOf, kElement } state = kOpen;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kOpen:
        if (t->Kind != kKindLeftBracket)
          Reject(t, "Parsing Error in <Array Type>, open brace token expected but not found.");
        AppendChild(t);
        state = kIndex;
        break;
      case kIndex:
        ParseChild<OrdinalType>(t, kCommaOrCloseBracket);
        state = kAfterIndex;
        break;
      case kAfterIndex:
        if (t->Kind == kKindComma) {
          state = kIndex;
        } else if (t->Kind == kKindRightBracket) {
          state = kOf;
        } else {
          Reject(t, "Parsing Error in <Array Type>, comma or closed brace token expected but not found.");
        }
        AppendChild(t);
        break;
      case kOf:
        if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Array Type>, of keyword token expected but not found.");
        AppendChild(t);
        state = kElement;
        break;
      case kElement: ParseChild<Type>(t, set); return;
    }
  }
}

void SetType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Set Type";
  AppendChild(first);
  bool ofSeen = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (ofSeen) {
      ParseChild<OrdinalType>(t, set);
      return;
    }
    if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Set Type>, OF token expected but not found.");
    AppendChild(t);
    ofSeen = true;
  }
}

void FileType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "File Type";
  AppendChild(first);
  bool ofSeen = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    // "of" takes the one token after it, whatever it is.
    if (ofSeen) {
      AppendChild(t);
      return;
    }
    if (t->Kind == kKindOf) {
      AppendChild(t);
      ofSeen = true;
      continue;
    }
    if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    }
    Reject(t, "Parsing Error in <File Type>, unidentifiable token in construct.");
  }
}

}  // namespace engine
