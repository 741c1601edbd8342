#include "engine/lexer/tokenizer.h"

#include <utility>

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/input_manager.h"
#include "engine/entry/string_list.h"
#include "engine/lexer/scanner.h"
#include "engine/lexer/token_pool.h"

namespace engine {
namespace {

// Only newlines, comments and strings can hold line breaks; the tokenizer's
// tokens all have the class of their kind.
struct BreakKinds {
  bool of[256];
};
constexpr BreakKinds MakeBreakKinds() {
  BreakKinds t{};
  for (bool& b : t.of) b = false;
  t.of[kKindNewline] = t.of[kKindLineComment] = t.of[kKindBlockComment] = t.of[kKindStringLiteral] = true;
  return t;
}
constexpr BreakKinds kBreakKinds = MakeBreakKinds();

inline std::uint32_t LinesOf(const Token& token) {
  if (!kBreakKinds.of[token.Kind]) return 0;
  return token.Kind == kKindNewline ? 1 : token.LineBreakCount();
}

// DEFINE or UNDEF: an empty name is never a symbol.
void ApplyDefine(const Token& directive) {
  std::string_view name = directive.ExtractDefineName();
  if (name.empty()) return;
  if (directive.DirectiveCode == kDirectiveDefine)
    defineList().Add(name);
  else
    defineList().Remove(name);
}

// Whether the part after an IFDEF or IFNDEF is active.
bool Switches(Directive code, bool defined) { return code == kDirectiveIfdef ? defined : !defined; }

}  // namespace

Tokenizer::Tokenizer(std::int32_t inputCapacity) : input_(inputCapacity) {
  token_pool::BeginCall();
  // The scanner stops on the zero after the text. The buffer always has
  // room for it; make sure of its value whatever the host wrote there.
  *input_.End = '\0';
}

Tokenizer::Tokenizer(InputManager&& input) : input_(std::move(input)) {
  token_pool::BeginCall();
  *input_.End = '\0';
}

Tokenizer::~Tokenizer() {
  for (std::size_t i = head_; i < pending_.size(); ++i) delete pending_[i];
  token_pool::EndCall();
}

// Scans the next token and makes it; null at the end of the input.
[[gnu::always_inline]] inline Token* Tokenizer::Scan() {
  ScanResult r;
  char* position = input_.ReadPosition;
  const bool found = ScanNext(position, input_.End, r);
  input_.ReadPosition = position;
  if (!found) {
    input_.SpanStart = r.SpanStart;  // the white space after the last token
    return nullptr;
  }
  return new ScannedToken(r.SpanStart, r.TextStart, static_cast<std::uint32_t>(r.TextEnd - r.TextStart), r.Kind);
}

Token* Tokenizer::ScanRaw() { return Scan(); }

// Appends a token to the pending ones; should that fail, the token is
// destroyed rather than lost.
[[gnu::always_inline]] inline void Tokenizer::Keep(Token* token) {
  if (pending_.size() == pending_.capacity()) MakeRoomFor(token);
  pending_.push_back(token);  // cannot fail now
}

void Tokenizer::MakeRoomFor(Token* token) {
  try {
    pending_.reserve(pending_.size() * 2 + 16);
  } catch (...) {
    delete token;
    throw;
  }
}

Token* Tokenizer::GetToken() {
  // Pending tokens are cleared once all are taken: none wait when it is empty.
  if (giveBack_ || marking_ || !pending_.empty()) [[unlikely]]
    return GetWaitingToken();
  return GetNewToken();
}

// The common case: nothing waits, so the new token goes straight out unless
// it is a directive, which may bring a whole region.
Token* Tokenizer::GetNewToken() {
  Token* token = Scan();
  if (!token) return nullptr;
  if (token->Class == kClassComment && token->IsDirective()) [[unlikely]] {
    Keep(token);
    HandleDirective(*token);
    token = TakePending();
  }
  lineCount_ += LinesOf(*token);
  lastDelivered_ = token;
  return token;
}

// A token given back, one the look-ahead reads, or one that waits.
Token* Tokenizer::GetWaitingToken() {
  redeliverCount_ = 0;
  redeliverLines_ = 0;
  if (giveBack_) {
    giveBack_ = false;
    return marking_ && lookAheadCount_ > 0 ? Pending(lookAheadCount_ - 1) : lastDelivered_;
  }
  if (marking_) {
    if (lookAheadCount_ == PendingCount() && !ScanToken()) return nullptr;
    Token* token = Pending(lookAheadCount_++);
    lookAheadLines_ += LinesOf(*token);
    return token;
  }
  Token* token = TakePending();
  lineCount_ += LinesOf(*token);
  lastDelivered_ = token;
  return token;
}

Token* Tokenizer::TakePending() {
  Token* token = pending_[head_++];
  if (head_ == pending_.size()) {
    pending_.clear();
    head_ = 0;
  }
  return token;
}

void Tokenizer::Mark() {
  redeliverCount_ = 0;
  redeliverLines_ = 0;
  marking_ = true;
  lookAheadCount_ = 0;
  lookAheadLines_ = 0;
}

void Tokenizer::Reset() {
  // A give-back pending at the reset redelivers a token first: no bulk then.
  redeliverCount_ = giveBack_ ? 0 : lookAheadCount_;
  redeliverLines_ = giveBack_ ? 0 : lookAheadLines_;
  marking_ = false;
  lookAheadCount_ = 0;
  lookAheadLines_ = 0;
}

// Appends the next token to the pending tokens, or a whole conditional
// region when it opens one. False at the end of the input.
bool Tokenizer::ScanToken() {
  Token* token = Scan();
  if (!token) return false;
  Keep(token);
  if (token->Class == kClassComment && token->IsDirective()) HandleDirective(*token);
  return true;
}

void Tokenizer::HandleDirective(Token& directive) {
  switch (directive.DirectiveCode) {
    case kDirectiveDefine:
    case kDirectiveUndef:
      ApplyDefine(directive);
      break;
    case kDirectiveIfdef:
    case kDirectiveIfndef:
      CollectConditional(directive);
      break;
    case kDirectiveElse:
      fail(
          "Parsing Error in <Tokenizer>, $ELSE conditional define encountered without associated $IFDEF or "
          "$IFNDEF.");
    case kDirectiveEndif:
      fail(
          "Parsing Error in <Tokenizer>, $ENDIF conditional define encounted without associated $IFDEF or "
          "$IFNDEF.");
    default:
      break;
  }
}

// Reads the whole region that the opening directive starts, up to its
// ENDIF, into the pending tokens. Every inactive part (from the directive
// that switched it off to the ELSE or ENDIF of the same level) becomes one
// comment token. Directives nested inside an inactive part only move the
// counters; DEFINE and UNDEF there do nothing.
void Tokenizer::CollectConditional(Token& opening) {
  int depth = 1;
  int nestedSkips = 0;
  bool skipping = false;
  std::size_t skipStart = 0;
  if (!Switches(opening.DirectiveCode, defineList().Contains(opening.ExtractDefineName()))) {
    skipping = true;
    skipStart = pending_.size() - 1;
  }
  while (depth > 0) {
    Token* token = ScanRaw();
    if (!token) fail("Parsing Error in <Tokenizer>, Conditional does not have an associated $ENDIF");
    Keep(token);
    if (token->Class != kClassComment || !token->IsDirective()) continue;
    switch (token->DirectiveCode) {
      case kDirectiveDefine:
      case kDirectiveUndef:
        if (!skipping) ApplyDefine(*token);
        break;
      case kDirectiveIfdef:
      case kDirectiveIfndef:
        ++depth;
        if (skipping) {
          ++nestedSkips;
        } else if (!Switches(token->DirectiveCode, defineList().Contains(token->ExtractDefineName()))) {
          skipping = true;
          skipStart = pending_.size() - 1;
        }
        break;
      case kDirectiveElse:
        if (!skipping) {
          skipping = true;
          skipStart = pending_.size() - 1;
        } else if (nestedSkips == 0) {
          MashTokens(skipStart);
          skipping = false;
        }
        break;
      case kDirectiveEndif:
        --depth;
        if (skipping) {
          if (nestedSkips == 0) {
            MashTokens(skipStart);
            skipping = false;
          } else {
            --nestedSkips;
          }
        }
        break;
      default:
        break;
    }
  }
}

// Replaces the pending tokens from skipStart to the last one by one comment
// token whose text runs from the first directive's text to the end of the
// last. Spans of consecutive tokens are adjacent, so that is exactly the
// source in between.
void Tokenizer::MashTokens(std::size_t skipStart) {
  Token* first = pending_[skipStart];
  Token* last = pending_.back();
  char* end = last->TextStart + last->TextLength;
  Token* mashed = new ScannedToken(first->SpanStart(), first->TextStart, static_cast<std::uint32_t>(end - first->TextStart),
                                   kKindBlockComment);
  for (std::size_t i = skipStart; i < pending_.size(); ++i) delete pending_[i];
  pending_.resize(skipStart);
  pending_.push_back(mashed);  // no reallocation: the vector just shrank
}

}  // namespace engine
