/*
 * Reads the structured types into tree nodes and gives a packed record its layout. StructuredType
 * takes an optional "packed" and lets the next token choose the child, which then reads its tokens
 * in source order and appends them to its own node. The termination set travels down to the
 * element or base type, because a name or subrange there ends only where the enclosing declaration
 * does. The token that ends the type stays with the caller: the class branch looks ahead without
 * reading, and FileType gives the token back.
 */
#include "engine/constructs/types/structured_type.h"

#include "engine/constructs/types/record_type.h"
#include "engine/constructs/types/type.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void StructuredType::Parse(Token* first, int set) {
  Token* t = CodeToken(first);
  // One "packed" at most is taken here; a second one reaches the switch below and is refused.
  if (t->Kind == kKindPacked) {
    AppendChild(t);
    t = NextCodeToken();
  }
  switch (t->Kind) {
    case kKindArray: ParseChild<ArrayType>(t, set); return;
    // A record closes with its own "end", so the caller's set has no part in finding where it
    // stops.
    case kKindRecord: ParseChild(CON_RECORD_TYPE, t, kNoSet); return;
    case kKindSet: ParseChild<SetType>(t, set); return;
    case kKindFile: ParseChild<FileType>(t, set); return;
    case kKindClass: {
      // "class of" is a class reference; "class" right before the end of
      // the declaration a forward declaration.
      std::optional<types::Ahead> next = types::LookPastNewlinesAndComments(*this, t);
      if (!next) Reject(t, "Parsing Error in <Structured Type>, unexpected end of input.");
      if (next->Kind == kKindOf)
        ParseChild(CON_CLASS_REFERENCE_TYPE, t, set);
      else if (InTerminationSet(next->Kind, set))
        AppendChild(t);
      else
        ParseChild(CON_CLASS_TYPE, t, set);
      return;
    }
    default: Reject(t, "Parsing Error in <Structured Type>, unidentifiable token in construct.");
  }
}

void StructuredType::Manipulate() {
  const auto* last = LastChild && !LastChild->IsToken() ? static_cast<const Construct*>(LastChild) : nullptr;
  // Without "packed" the record is the only child and sets its levels itself.
  if (!last || last->Id != CON_RECORD_TYPE || FirstChild == LastChild) {
    EmitChildren();
    return;
  }
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  out.IndentLevel = RecordType::Level(level, options().value(settings::Option::RecordKeywordIndent));
  for (Node* child = FirstChild; child != LastChild; child = child->Next) EmitChild(child);
  // The record applies its keyword indent from the level it finds, so the old level must be back
  // first. With level 2 and an indent of 1, "packed" stands at 3 and the record still starts from
  // 2.
  out.IndentLevel = level;
  EmitChild(LastChild);
}

void ArrayType::Parse(Token* first, int set) {
  // The message names the Type construct, as users know it.
  static constexpr const char* kTitle = "Type";
  AppendChild(first);
  Token* t = NextCodeToken(kTitle);
  if (t->Kind != kKindLeftBracket) Reject(t, "Parsing Error in <Array Type>, open brace token expected but not found.");
  AppendChild(t);
  do {
    ParseChild<OrdinalType>(NextCodeToken(kTitle), kCommaOrCloseBracket);
    t = NextCodeToken(kTitle);
    if (t->Kind != kKindComma && t->Kind != kKindRightBracket)
      Reject(t, "Parsing Error in <Array Type>, comma or closed brace token expected but not found.");
    AppendChild(t);
  } while (t->Kind == kKindComma);
  t = NextCodeToken(kTitle);
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Array Type>, of keyword token expected but not found.");
  AppendChild(t);
  ParseChild<Type>(NextCodeToken(kTitle), set);
}

void SetType::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Set Type>, OF token expected but not found.");
  AppendChild(t);
  ParseChild<OrdinalType>(NextCodeToken(), set);
}

void FileType::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind == kKindOf) {
    // The component type is the one token after "of", whatever it is.
    AppendChild(t);
    AppendChild(NextCodeToken());
    return;
  }
  // The token after "file" had to be read to rule out "of"; it is accepted only as the end of the
  // type.
  if (!InTerminationSet(*t, set)) Reject(t, "Parsing Error in <File Type>, unidentifiable token in construct.");
  tokenizer().GiveBack();  // an untyped file
}

}  // namespace engine
