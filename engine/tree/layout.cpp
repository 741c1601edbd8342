#include "engine/tree/layout.h"

#include <algorithm>
#include <limits>

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"

namespace engine {

namespace {

void InsertAfter(Node* node, Node* inserted) {
  inserted->Next = node->Next;
  node->Next = inserted;
}

std::int16_t Clamp16(std::int32_t v) {
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// The last written token among parent's children before stop.
const Token* LastWrittenTokenBefore(const Construct& parent, const Node* stop) {
  const Token* last = nullptr;
  for (const Node* n = parent.FirstChild; n && n != stop; n = n->Next)
    if (const Token* t = LastWrittenToken(n)) last = t;
  return last;
}

// Where the base token stands in its source line: its column when a token
// comes before it there; -1 when it begins the line (or has no source).
std::int32_t ColumnAfterLineStart(const Token& base) {
  if (!base.Plain || base.SkipOutput) return -1;
  const char* bufferStart = tokenizer().Input().Buffer;
  const char* p = base.SpanStart();
  if (p == bufferStart || p[-1] == '\n') return -1;
  while (p > bufferStart && p[-1] != '\n') --p;
  return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(base.TextStart - p, INT16_MAX));
}

// The walk of RebaseContinuationLines. Most constructs it walks have no
// continuation line, so the base is looked at only when the first one is
// found. A base that begins its line gives the line's indentation, from
// which the continuation lines keep their offset wherever the line is
// indented. A base after other tokens of its line gives its column instead,
// and the continuation lines keep their offset from the column the base is
// written at: measured from the indentation, they would move further at
// every run.
class Rebaser {
 public:
  Rebaser(Token* baseToken, std::int32_t base) : baseToken_(baseToken), base_(base) {}

  // Answers whether the walk stands at a line start after c's children.
  bool Walk(Construct& c, bool atLineStart, const Node* stop) {
    for (Node* n = c.FirstChild; n && n != stop; n = n->Next) {
      if (!n->IsToken()) {
        atLineStart = Walk(*static_cast<Construct*>(n), atLineStart, nullptr);
        continue;
      }
      Token& t = *static_cast<Token*>(n);
      // Code inside a line, the most common token, changes nothing.
      if (t.Class < kClassNewline && !atLineStart) continue;
      if (t.SkipOutput) continue;
      if (t.Class == kClassNewline || t.Kind == kKindLineComment) {
        atLineStart = true;
      } else if (t.Class == kClassComment && t.IsLineBreak()) {
        // A comment over several lines places its own lines, from the
        // indentation; it ends on a line of its own text, so the token after
        // it does not begin a line.
        atLineStart = false;
      } else if (atLineStart) {
        t.PreSpaces = Clamp16(LeadingBlanks(t) - Base());
        t.Anchored = anchored_;
        atLineStart = false;
      }
    }
    return atLineStart;
  }

 private:
  std::int32_t Base() {
    if (baseToken_) {
      const std::int32_t column = ColumnAfterLineStart(*baseToken_);
      anchored_ = column >= 0;
      baseToken_->Anchor = anchored_;
      base_ = anchored_ ? column : LeadingBlanks(*baseToken_);
      baseToken_ = nullptr;
    }
    return base_;
  }

  Token* baseToken_;  // null once base_ holds the base
  std::int32_t base_;
  bool anchored_ = false;
};

}  // namespace

const Token* LastWrittenToken(const Node* node) {
  if (node->IsToken()) {
    const Token* t = static_cast<const Token*>(node);
    return t->SkipOutput ? nullptr : t;
  }
  const Token* last = nullptr;
  for (const Node* n = static_cast<const Construct*>(node)->FirstChild; n; n = n->Next)
    if (const Token* t = LastWrittenToken(n)) last = t;
  return last;
}

const Token* FirstWrittenToken(const Node* node) {
  if (node->IsToken()) {
    const Token* t = static_cast<const Token*>(node);
    return t->SkipOutput ? nullptr : t;
  }
  for (const Node* n = static_cast<const Construct*>(node)->FirstChild; n; n = n->Next)
    if (const Token* t = FirstWrittenToken(n)) return t;
  return nullptr;
}

std::int32_t LeadingBlanks(const Token& t) {
  const char* end = t.SpanStart() + t.SpanLength();
  const char* p = Token::FirstNonBlank(t.SpanStart(), end, Token::kBlankLimit);
  return static_cast<std::int32_t>((p ? p : end) - t.SpanStart());
}

std::int16_t LineUpPadding(std::int32_t column, std::int32_t width) {
  return Clamp16(std::max<std::int32_t>(0, column - width));
}

void AddNewLineIfNecessary(Node* node, const Construct* parent) {
  if (!node) fail("Add New Line If Necessary - received null object");
  const Token* last = LastWrittenToken(node);
  if (!last && parent) last = LastWrittenTokenBefore(*parent, node);
  if (last && last->IsLineBreak()) return;
  InsertAfter(node, GeneratedToken::NewLineBreak());
}

void AddNewLineAfterThisIfNecessary(Node* node) {
  if (!node) fail("Add New Line After This If Necessary - received null object");
  if (!node->Next) return;
  const Token* next = nullptr;
  for (const Node* n = node->Next; n && !next; n = n->Next) next = FirstWrittenToken(n);
  if (next && next->IsLineBreak()) return;
  InsertAfter(node, GeneratedToken::NewLineBreak());
}

void Construct::RebaseContinuationLines(Token* base, const Node* stop, bool atLineStart) {
  Rebaser(base, 0).Walk(*this, atLineStart, stop);
}

void Construct::RebaseFrom(std::int32_t base, bool atLineStart, const Node* stop) {
  Rebaser(nullptr, base).Walk(*this, atLineStart, stop);
}

std::int16_t Construct::LastLineWidth() const {
  std::int32_t width = 0;
  const Node* n = FirstChild;
  if (n && n->IsToken()) {
    const Token& first = *static_cast<const Token*>(n);
    width = first.IsLineBreak() ? 0 : static_cast<std::int32_t>(first.TextLength);
    n = n->Next;
  }
  for (; n; n = n->Next) {
    if (!n->IsToken()) continue;
    const Token& t = *static_cast<const Token*>(n);
    if (t.SkipOutput) continue;
    if (t.IsLineBreak())
      width = 0;
    else
      width += t.WrittenWidth();
  }
  return Clamp16(width);
}

void LineUpGroup(Node* first, int count, std::int16_t maxColumn, const LineUpRule& rule) {
  std::int32_t widest = 0;
  int seen = 0;
  for (Node* n = first; n && seen < count; n = n->Next) {
    if (n->IsToken()) continue;
    widest = std::max<std::int32_t>(widest, rule.Measure(*static_cast<Construct*>(n)));
    ++seen;
  }
  std::int16_t column = Clamp16(std::min<std::int32_t>(widest, maxColumn));
  seen = 0;
  for (Node* n = first; n && seen < count; n = n->Next) {
    if (n->IsToken()) continue;
    rule.Pad(*static_cast<Construct*>(n), column);
    ++seen;
  }
}

void MemberGroups::Take(Node* child) {
  if (!child->IsToken()) {
    auto& c = *static_cast<Construct*>(child);
    if (rule_.IsMember(c)) {
      if (first_ && rule_.SplitsGroup && rule_.SplitsGroup(c, atLineStart_)) Close();
      if (!first_) first_ = child;
      ++members_;
    } else {
      Close();
    }
    atLineStart_ = false;
    return;
  }
  const Token& t = *static_cast<const Token*>(child);
  if (!t.SkipOutput) atLineStart_ = t.Class == kClassNewline || t.Kind == kKindLineComment;
  if (rule_.CommentsStop && t.Class == kClassComment) Close();
  if (rule_.BlanksStop && t.Class == kClassNewline && !lastWasSemicolon_) Close();
  lastWasSemicolon_ = t.Kind == kKindSemicolon;
}

void MemberGroups::Close() {
  if (first_ && members_ >= rule_.MinCount) {
    if (rule_.DeferGroup)
      rule_.DeferGroup(first_, members_, rule_.MaxSpaces);
    else
      LineUpGroup(first_, members_, rule_.MaxSpaces, rule_);
  }
  first_ = nullptr;
  members_ = 0;
}

void LineUpMembers(Construct& sequence, const LineUpRule& rule) {
  MemberGroups groups(rule);
  for (Node* n = sequence.FirstChild; n; n = n->Next) groups.Take(n);
  groups.Finish();
}

}  // namespace engine
