/*
 * Holds the parts of the construct tree that all grammar constructs share: creating and parsing
 * children, guarding the nesting depth, searching among siblings, and walking the tree for output.
 * ParseChild links a child into its parent before parsing it, so a failure at any depth leaves a
 * tree that its root can destroy. The context id and the nesting counters are static, so only one
 * walk at a time can use them; SetNestingLimit and ResetConstructState prepare them.
 */
#include "engine/tree/construct.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/construct_factory.h"

namespace engine {

namespace {
std::int16_t gContextId = 0;

}  // namespace

int Construct::gNestingDepth = 0;
int Construct::gDeepest = 0;
int Construct::gNestingLimit = kMaxNestingDepth;
bool Construct::gPastTheStack = false;
bool Construct::gNestingRefusedForTheStack = false;
const char* Construct::gStackTop = nullptr;
const char* Construct::gStackBottom = nullptr;

std::int16_t ContextConstructId() { return gContextId; }
void SetContextConstructId(std::int16_t id) { gContextId = id; }

// The nesting limit and the stack bounds are left as SetNestingLimit set them.
void ResetConstructState() {
  gContextId = 0;
  Construct::gNestingDepth = 0;
  Construct::gDeepest = 0;
  Construct::gPastTheStack = false;
  Construct::gNestingRefusedForTheStack = false;
}

void SetNestingLimit(int levels, const void* stackTop, std::size_t stackBytes) {
  Construct::gNestingLimit = std::min(levels, kMaxNestingDepth);
  Construct::gStackTop = static_cast<const char*>(stackTop);
  // The stack is taken to grow downwards, so its bottom is the lower address. A null bottom means
  // that the stack is unknown, and PastTheStack then refuses at once.
  Construct::gStackBottom = stackTop ? Construct::gStackTop - stackBytes : nullptr;
}
bool NestingRefusedForTheStack() { return Construct::gNestingRefusedForTheStack; }
int DeepestNestingReached() { return Construct::gDeepest; }

bool IsCompilerDirective(const Token& t) {
  if (t.Kind != kKindBlockComment) return false;
  std::string_view text = t.Text();
  return text.starts_with("{$") || text.starts_with("(*$");
}

// Children are destroyed one after the other rather than through a chain of
// destructors, so a long child list costs no stack.
Construct::~Construct() {
  Node* child = FirstChild;
  while (child) {
    // Read before DestroyNode, which frees the child along with its link. Nested children still
    // take stack, one destructor inside another.
    Node* next = child->Next;
    DestroyNode(child);
    child = next;
  }
}

void Construct::Parse(Token*, int) {}

Construct& Construct::ParseChild(ConstructId id, Token* first, int terminationSet) {
  // Owns the token only while the factory could fail. After that it goes to the child, either
  // through Parse or through FailNesting.
  std::unique_ptr<Token> held(first);
  Construct* child = CreateConstruct(id).release();
  held.release();
  NestingLevel level(*this, *child, first);
  child->Parse(first, terminationSet);
  // A call of its own and not part of the level's destructor, because it may throw.
  level.Parsed(*child);
  // The child was still empty when it was appended, so what its Parse found has to be passed up
  // now.
  MayHoldLineBreak |= child->MayHoldLineBreak;
  return *child;
}

// Past the levels of this call's stack the parse goes on while at least as
// much of the stack is left as it took, and the frames around the tree:
// destroying the tree later, from the top, has room even for frames twice a
// parse's.
void Construct::PastTheStack(Construct& child, Token* first) {
  // Checked first, so that a source past the nesting limit itself is not reported as a lack of
  // stack. The failure leaves NestingLevel's constructor before the depth is counted up, which
  // keeps the count balanced.
  if (gNestingDepth >= kMaxNestingDepth) FailNesting(child, first, false);
  if (!gStackBottom) FailNesting(child, first, true);
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // With 1,000,000 bytes used so far, at least 1,262,144 must be left: the same again plus 262,144
  // for the surrounding frames.
  if (here - gStackBottom < (gStackTop - here) + static_cast<std::ptrdiff_t>(kStackBytesAroundTree))
    FailNesting(child, first, true);
  gPastTheStack = true;
}

void Construct::FailNesting(Construct& child, Token* first, bool forTheStack) {
  const char* title = ConstructTitle(child.Id);
  // Hands the unread token to the tree so that it is destroyed with it; first is null when the
  // child has already been parsed.
  if (first) child.AppendChild(first);
  gPastTheStack = false;
  gNestingRefusedForTheStack = forTheStack;
  fail(std::string("Parsing Error in <") + (title ? title : ConstructName(child.Id)) +
       ">, constructs nested too deeply.");
}

void Construct::FailEndOfInput(const char* title) {
  fail(std::string("Parsing Error in <") + title + ">, unexpected end of input.");
}

void Construct::Reject(Token* token, const std::string& text) {
  if (token) AppendChild(token);
  fail(text);
}

Token* Construct::LookAheadToken(Token* held) {
  try {
    return tokenizer().GetToken();
  } catch (...) {
    if (held) AppendChild(held);
    throw;
  }
}

void Construct::ManipulateInContext() {
  if (!FirstChild) return;
  if (Id == CON_STATEMENT || Id == CON_COMPOUND_STATEMENT) {
    Manipulate();
    return;
  }
  // Kept in a local variable, so nested calls restore the ids in reverse order and the next
  // sibling sees the parent's context again. A failure skips the restoring; ResetConstructState
  // clears the id for the next walk.
  std::int16_t saved = gContextId;
  gContextId = Id;
  Manipulate();
  gContextId = saved;
}

void Construct::Manipulate() { EmitChildren(); }

// Goes down through first children only, so an empty construct on that path gives null even if a
// later sibling holds tokens.
Token* Construct::FirstToken() const {
  const Node* n = FirstChild;
  while (n && !n->IsToken()) n = static_cast<const Construct*>(n)->FirstChild;
  return const_cast<Token*>(static_cast<const Token*>(n));
}

Token* Construct::FindToken(TokenKind kind) const { return FindTokenFrom(FirstChild, kind); }

Node* Construct::FindTokenPredecessor(TokenKind kind) const { return FindTokenPredecessorFrom(FirstChild, kind); }

Construct* Construct::FindConstruct(std::int16_t id) const { return FindConstructFrom(FirstChild, id); }

// Looks at the siblings themselves and does not descend into sub-constructs.
Token* Construct::FindTokenFrom(Node* node, TokenKind kind) {
  for (; node; node = node->Next)
    if (node->IsToken() && static_cast<Token*>(node)->Kind == kind) return static_cast<Token*>(node);
  return nullptr;
}

// Null has two meanings here: no such token, or a match on the very first node, which has no
// predecessor within the chain.
Node* Construct::FindTokenPredecessorFrom(Node* node, TokenKind kind) {
  for (Node* before = nullptr; node; before = node, node = node->Next)
    if (node->IsToken() && static_cast<Token*>(node)->Kind == kind) return before;
  return nullptr;
}

Token* Construct::FindTokenBefore(Node* node, TokenKind kind, std::int16_t id) {
  for (; node; node = node->Next) {
    if (node->IsToken()) {
      if (static_cast<Token*>(node)->Kind == kind) return static_cast<Token*>(node);
    } else if (static_cast<Construct*>(node)->Id == id) {
      return nullptr;
    }
  }
  return nullptr;
}

Construct* Construct::FindConstructFrom(Node* node, std::int16_t id) {
  for (; node; node = node->Next)
    if (!node->IsToken() && static_cast<Construct*>(node)->Id == id) return static_cast<Construct*>(node);
  return nullptr;
}

// As with the token form, a match on the first node also gives null.
Node* Construct::FindConstructPredecessorFrom(Node* node, std::int16_t id) {
  for (Node* before = nullptr; node; before = node, node = node->Next)
    if (!node->IsToken() && static_cast<Construct*>(node)->Id == id) return before;
  return nullptr;
}

// The dump goes to standard output only: after a failure nothing of the tree
// may reach the formatted text.
void Construct::DumpTree() const {
  std::printf("\n[%s]=> ", ConstructName(Id));
  for (const Node* child = FirstChild; child; child = child->Next) {
    if (!child->IsToken()) {
      std::printf("<%s>", ConstructName(static_cast<const Construct*>(child)->Id));
      continue;
    }
    const Token& t = *static_cast<const Token*>(child);
    // Newlines are printed by name, so that they do not break the line of the dump.
    if (t.Class == kClassNewline)
      std::printf("TK_NEWLINE");
    else
      std::printf("%.*s", static_cast<int>(t.SpanLength()), t.SpanStart());
  }
  // A second pass, so that a construct's own line is complete before those of its sub-constructs
  // follow.
  for (const Node* child = FirstChild; child; child = child->Next)
    if (!child->IsToken()) static_cast<const Construct*>(child)->DumpTree();
}

}  // namespace engine
