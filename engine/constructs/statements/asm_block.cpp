#include "engine/constructs/statements/asm_block.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"

namespace engine {

namespace {

// A token that ends a source line: a newline, or a comment that carries a
// line break (a line comment holds the break that ends its line).
bool EndsLine(const Token& t) { return t.Class == kClassNewline || (t.Class == kClassComment && t.IsLineBreak()); }

bool HasLeadingWhiteSpace(const Token& t) { return t.LeadLength != 0; }

// Where the tokens after an "@" stand: they belong to the label as long as
// they follow one another without white space.
enum LineState { kInLine, kInLabel };

void Advance(LineState& state, const Token& t) {
  if (state == kInLine) {
    if (t.Kind == kKindAtSign) state = kInLabel;
  } else if (HasLeadingWhiteSpace(t)) {
    state = kInLine;
  }
}

}  // namespace

void AsmBlock::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Asm Block";
  AppendChild(first);
  // The rest of the asm keyword's line: an end there closes the block only
  // after a label and white space.
  for (LineState state = kInLine;;) {
    Token* t = NextToken(kTitle);
    AppendChild(t);
    if (EndsLine(*t)) break;
    if (t->Class == kClassComment) continue;
    if (t->Kind == kKindEnd && state == kInLabel && HasLeadingWhiteSpace(*t)) return;
    Advance(state, *t);
  }
  // Each further line: the comments that start it, then an AsmLine, unless
  // the line starts with end.
  for (;;) {
    Token* t = NextToken(kTitle);
    if (t->Kind == kKindEnd) {
      AppendChild(t);
      return;
    }
    if (t->Class == kClassComment) {
      AppendChild(t);
      continue;
    }
    ParseChild<AsmLine>(t, 0);
  }
}

void AsmLine::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Asm Line";
  LineState state = kInLine;
  for (Token* t = first;; t = NextToken(kTitle)) {
    if (EndsLine(*t)) {
      AppendChild(t);
      return;
    }
    if (t->Class != kClassComment) {
      // An end closes the block, except within a label.
      if (t->Kind == kKindEnd && (state == kInLine || HasLeadingWhiteSpace(*t))) {
        tokenizer().GiveBack();
        return;
      }
      Advance(state, *t);
    }
    AppendChild(t);
  }
}

}  // namespace engine
