#pragma once
// The construct tree: every grammar construct is a Construct whose children
// are tokens and sub-constructs in source order, newline and comment tokens
// included. Parse builds a construct from the token stream; Manipulate lays
// it out by changing its tokens and then writes them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entry/engine_parts.h"
#include "engine/lexer/token.h"
#include "engine/lexer/token_pool.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/construct_ids.h"

namespace engine {

struct StatementListRule;

// The id of the construct being formatted, except that a Statement or a
// CompoundStatement leaves it alone: inside them it names the nearest
// enclosing construct of another kind. The if and case statements set it to
// the else-part ids around their else parts.
std::int16_t ContextConstructId();
void SetContextConstructId(std::int16_t id);

// Sub-constructs nest at most this deep; deeper source ends in a parse error
// before the stack could run out. An else-if arm costs two levels, a nested
// block two, a nested record five.
inline constexpr int kMaxNestingDepth = 50000;
// The stack a level may take: parse, layout and destruction of a tree walk
// it by recursion. A level was measured at 70 to 143 bytes in the optimised
// build of GCC and 63 to 149 with Clang (blocks, statements, loops, try,
// case, else-if chains, records and their variants, arrays, nested routines;
// a source past the nesting limit and one just within it), and up to 630
// under the address sanitizer; the budget is over twice the most of these,
// and small, so that a stack for the nesting limit (15.5 MB) leaves room for
// the tokens where the address space is limited.
// (Sanitizer builds turn the token pool off: token_pool.h.)
#if defined(__OPTIMIZE__) && !defined(QM_TOKEN_POOL_OFF)
inline constexpr std::size_t kStackBytesPerLevel = 320;
#else
inline constexpr std::size_t kStackBytesPerLevel = 2048;
#endif
// The stack the frames around the tree take: the driver, the layout of a
// construct and the calls out to the host. Measured at 12 KB at most in the
// optimised build and 32 KB under the address sanitizer over Free Pascal's
// sources.
inline constexpr std::size_t kStackBytesAroundTree = 256u << 10;

// The levels the stack of this call was sized for (kMaxNestingDepth until
// set), and where that stack lies: its top as the walk begins and its size.
// A deeper tree is refused; but first, as far as that stack has room, the
// parse goes on, to tell a source past the nesting limit itself from one
// that only this stack cannot hold.
void SetNestingLimit(int levels, const void* stackTop = nullptr, std::size_t stackBytes = 0);
// Whether the walk begun last was refused for a tree deeper than its stack
// holds, though not past the nesting limit itself.
bool NestingRefusedForTheStack();
// The deepest level the walk begun last reached.
int DeepestNestingReached();

// Starts a fresh walk: context id 0, no nesting. Called once per engine call.
void ResetConstructState();

class Construct : public Node {
 public:
  explicit Construct(ConstructId id) : Node(kConstruct), Id(id) {}
  ~Construct() override;

  // Formats the construct and writes its tokens; by default the walk that
  // emits every child in order.
  void Manipulate() override;
  // Builds the construct from first (already read) up to its own closing
  // token or a token of the termination set, which it gives back.
  virtual void Parse(Token* first, int terminationSet);

  // The typed forms spare the parse loops a test of the node's kind.
  void AppendChild(Token* token) {
    if (token->Class >= kClassNewline) MayHoldLineBreak = true;
    Link(token);
  }
  void AppendChild(Construct* child) {
    MayHoldLineBreak |= child->MayHoldLineBreak;
    Link(child);
  }
  void AppendChild(Node* node) {
    if (node->IsToken())
      AppendChild(static_cast<Token*>(node));
    else
      AppendChild(static_cast<Construct*>(node));
  }

  // Manipulates this construct under the context rule; a construct without
  // children is left alone.
  void ManipulateInContext();
  // Emits one child: a construct in context, a token by its Output.
  static void EmitChild(Node* child) {
    if (child->IsToken())
      static_cast<Token*>(child)->Output();
    else
      static_cast<Construct*>(child)->ManipulateInContext();
  }
  // The default walk.
  void EmitChildren() {
    for (Node* child = FirstChild; child; child = child->Next) EmitChild(child);
  }

  // Searches; all answer null when nothing is found. A node chain is a node
  // and the siblings after it.
  Token* FirstToken() const;
  Token* FindToken(TokenKind kind) const;
  Node* FindTokenPredecessor(TokenKind kind) const;
  Construct* FindConstruct(std::int16_t id) const;
  static Token* FindTokenFrom(Node* node, TokenKind kind);
  static Node* FindTokenPredecessorFrom(Node* node, TokenKind kind);
  // Like FindTokenFrom, but a construct with the given id ends the search.
  static Token* FindTokenBefore(Node* node, TokenKind kind, std::int16_t id);
  static Construct* FindConstructFrom(Node* node, std::int16_t id);
  static Node* FindConstructPredecessorFrom(Node* node, std::int16_t id);

  // Layout helpers over the children (layout.cpp).
  //
  // Sets the pre-spaces of the first token of every continuation line below
  // this construct (depth first, up to stop among the direct children) to its
  // source indentation minus that of base. When base does not begin its
  // source line, they keep their offset from base's column instead (see
  // layout.cpp).
  void RebaseContinuationLines(Token* base, const Node* stop = nullptr, bool atLineStart = false);
  void RebaseFrom(std::int32_t base, bool atLineStart, const Node* stop = nullptr);
  // Width of the text after the last line break among the direct children.
  std::int16_t LastLineWidth() const;

  // The next token of a look-ahead begun while held, read before it, is not
  // yet in the tree. A directive that fails the read would leave held to
  // nobody, so it is appended first and goes with the tree.
  Token* LookAheadToken(Token* held);

  // Prints the tree below this construct to standard output, for debugging.
  void DumpTree() const;

  // A source holds a construct for every few tokens: they come from the
  // same pool as the tokens rather than one heap block each.
  static void* operator new(std::size_t size) { return token_pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { token_pool::Release(block, size); }

  std::int16_t Id;
  // The width a line-up measured for this construct as a member of a group.
  std::int16_t LeftWidth = 0;
  // Set when a newline or comment token is appended to the construct, or to
  // a sub-construct during its Parse. Without it the construct's text is one
  // line, as long as layout inserted no line break into its lists by hand;
  // layout does so only in the lists of structured statements, so the
  // assignment statement relies on it.
  bool MayHoldLineBreak = false;
  Node* FirstChild = nullptr;
  Node* LastChild = nullptr;

 protected:
  // Creates a sub-construct, appends it and parses it from first with the
  // set. It is a child from the start, so a failure in its Parse destroys it
  // with this construct.
  template <class T>
  T& ParseChild(Token* first, int terminationSet) {
    std::unique_ptr<Token> held(first);  // freed should the child not come about
    T* child = new T;
    held.release();
    NestingLevel level(*this, *child, first);
    child->Parse(first, terminationSet);  // a direct call for a final class
    level.Parsed(*child);
    MayHoldLineBreak |= child->MayHoldLineBreak;
    return *child;
  }
  // The same for a construct of any class, made by the construct factory.
  Construct& ParseChild(ConstructId id, Token* first, int terminationSet);
  // Parses a statement list from its first code token by the rule
  // (statement_list.h); afterSemicolon runs whenever a statement and its ";"
  // are in. Answers the token that closed the list, not yet appended.
  template <class AfterSemicolon>
  Token* ParseStatementList(Token* first, const StatementListRule& rule, AfterSemicolon afterSemicolon);

  // The next token; at the end of the input fails with the construct's
  // "unexpected end of input" message.
  Token* NextToken(const char* title) {
    Token* t = tokenizer().GetToken();
    if (!t) FailEndOfInput(title);
    return t;
  }
  [[noreturn]] static void FailEndOfInput(const char* title);
  // Appends the token that cannot be parsed, so it is destroyed with the
  // tree, and fails with text.
  [[noreturn]] void Reject(Token* token, const std::string& text);

 private:
  void Link(Node* node) {
    node->Next = nullptr;
    if (!LastChild) {
      FirstChild = LastChild = node;
      return;
    }
    // Layout may have inserted nodes after the last child.
    while (LastChild->Next) LastChild = LastChild->Next;
    LastChild->Next = node;
    LastChild = node;
  }

  // Appends a starting sub-construct and counts it as one level deeper for
  // as long as its Parse runs; past the nesting limit the sub-construct
  // takes first and fails. A tree past the levels of this call's stack is
  // parsed on as far as the stack has room, and fails once the outermost
  // sub-construct above it is parsed, before anything of it is laid out.
  class NestingLevel {
   public:
    NestingLevel(Construct& parent, Construct& child, Token* first) : depth_(gNestingDepth) {
      parent.AppendChild(&child);
      if (depth_ >= gNestingLimit) PastTheStack(child, first);
      ++gNestingDepth;
      if (gNestingDepth > gDeepest) gDeepest = gNestingDepth;
    }
    ~NestingLevel() { --gNestingDepth; }
    void Parsed(Construct& child) {
      if (depth_ == 0 && gPastTheStack) FailNesting(child, nullptr, true);
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

   private:
    int depth_;
  };
  static void PastTheStack(Construct& child, Token* first);
  [[noreturn]] static void FailNesting(Construct& child, Token* first, bool forTheStack);

  static int gNestingDepth;
  static int gDeepest;
  static int gNestingLimit;
  static bool gPastTheStack;
  static bool gNestingRefusedForTheStack;
  static const char* gStackTop;
  static const char* gStackBottom;
  friend void ResetConstructState();
  friend void SetNestingLimit(int levels, const void* stackTop, std::size_t stackBytes);
  friend bool NestingRefusedForTheStack();
  friend int DeepestNestingReached();
};

// Newline and comment tokens stand wherever the source has them and never
// change a Parse routine's state.
inline bool IsNewlineOrComment(const Token& t) {
  return t.Class == kClassNewline || t.Class == kClassComment;
}

// A compiler directive "{$...}" or "(*$...*)", or a collapsed inactive
// region (which begins with the directive that switched it off). Such a
// comment is never moved across code.
bool IsCompilerDirective(const Token& t);

}  // namespace engine
