#pragma once
// Tokens: the leaves of the construct tree. A token does not copy its text;
// it points into the call's read buffer at its span (the white space that
// preceded it in the source, then its text). Layout changes tokens rather
// than text: pre-spaces, inserted line breaks, copies that move a token.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/lexer/token_kinds.h"
#include "engine/lexer/token_pool.h"

namespace engine {

// A child of the construct tree: a construct ('C') or a token ('T').
class Node {
 public:
  static constexpr char kConstruct = 'C';
  static constexpr char kToken = 'T';

  explicit Node(char nodeKind) : NodeKind(nodeKind) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // A construct formats itself and writes its tokens; a token writes itself.
  virtual void Manipulate() = 0;

  // Unlinks the node after this one and destroys it.
  void DeleteNext();

  bool IsToken() const { return NodeKind == kToken; }

  Node* Next = nullptr;  // next sibling in the parent's child list
  char NodeKind;
};

class Token : public Node {
 public:
  // Pre-spaces value that writes the token with its source white space.
  static constexpr std::int16_t kKeepSpacing = -1;
  // Leading-blank counts of comment lines stop here.
  static constexpr std::uint32_t kBlankLimit = 99999;

  // Tokens come from the token pool; delete them as usual.
  static void* operator new(std::size_t size) { return token_pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { token_pool::Release(block, size); }

  void Manipulate() override { Output(); }

  // Writes the token through the OutputManager: positive pre-spaces, keyword
  // case by "General\Keyword Conversion", multi-line block comments
  // re-indented line by line, everything else by OutputManager::WriteToken.
  void Output();

  // Classifies a block comment as a conditional directive; sets
  // DirectiveCode and answers whether it is one.
  bool IsDirective();
  // The symbol that a DEFINE/UNDEF/IFDEF/IFNDEF directive names (a view into
  // the token's text). Throws the engine's message when the directive has no
  // second word; a word too short for its closing "*)" gives an empty name.
  std::string_view ExtractDefineName() const;
  // The same without the check: empty when there is no symbol.
  std::string_view DefineName() const;

  // Columns the token takes when written after code; for a comment over
  // lines, as if on one line. Pre-spaces below -1 count as 0.
  std::int32_t WrittenWidth() const;
  // The text holds a carriage return or a line feed.
  bool HasLineBreak() const;
  // A line break for the layout rules: a newline token, a line comment, or a
  // comment whose text holds a line break.
  bool IsLineBreak() const;
  // For a block comment over lines: the columns its last line takes after
  // the indentation, as written when the comment starts a line (atLineStart)
  // or follows code. -1 when that line is not one it indents: the comment
  // holds no line feed, or its last line belongs to a leading directive,
  // which is written as it stands.
  std::int32_t CommentLastLineWidth(bool atLineStart) const;
  // Line feeds in the text: the source lines the token ends.
  std::uint32_t LineBreakCount() const;

  // First position in [start, end) that is not a blank or lies limit or
  // more characters after start; null when there is none.
  static const char* FirstNonBlank(const char* start, const char* end, std::uint32_t limit);

  std::string_view Text() const { return {TextStart, TextLength}; }
  std::string_view Span() const { return {SpanStart(), SpanLength()}; }
  // The span ends where the text does: it is the white space before the
  // text, then the text.
  char* SpanStart() const { return TextStart - LeadLength; }
  std::uint32_t SpanLength() const { return LeadLength + TextLength; }

  TokenKind Kind;
  TokenClass Class;
  Directive DirectiveCode = kDirectiveNone;
  bool SkipOutput : 1 = false;  // moved elsewhere by a CopiedToken
  bool Plain : 1 = false;       // a ScannedToken: see DestroyNode
  // The first token of a construct whose continuation lines keep their
  // offset from its column (it does not begin its source line), and those
  // lines' first tokens, whose PreSpaces then hold that offset.
  bool Anchor : 1 = false;
  bool Anchored : 1 = false;
  std::int16_t PreSpaces = kKeepSpacing;
  char* TextStart;
  std::uint32_t LeadLength;  // the white space before the text
  std::uint32_t TextLength;

 protected:
  Token(char* spanStart, char* textStart, std::uint32_t textLength, TokenKind kind, TokenClass cls)
      : Node(kToken),
        Kind(kind),
        Class(cls == kClassFromKind ? ClassFromKind(kind) : cls),
        TextStart(textStart),
        LeadLength(static_cast<std::uint32_t>(textStart - spanStart)),
        TextLength(textLength) {}

 private:
  void OutputSpecial();
  void OutputMarked();
  void ConvertKeywordCase();
  void OutputMultiLineComment();
  const char* FirstIndentedCommentLine() const;
  std::uint32_t CommentStripWidth(bool atLineStart, const char* line) const;
};

// A token whose text lies in the read buffer: made by the scanner, and by the
// tokenizer for a collapsed inactive region.
class ScannedToken final : public Token {
 public:
  ScannedToken(char* spanStart, char* textStart, std::uint32_t textLength, TokenKind kind,
               TokenClass cls = kClassFromKind)
      : Token(spanStart, textStart, textLength, kind, cls) {
    Plain = true;
  }
};

// A token made by a layout rule, with its own copy of its text; its span is
// its text.
class GeneratedToken final : public Token {
 public:
  GeneratedToken(std::string_view text, TokenKind kind, TokenClass cls);
  ~GeneratedToken() override;

  // A line break in the source's own convention (OutputManager::LineBreak).
  static GeneratedToken* NewLineBreak();

 private:
  static constexpr std::uint32_t kInlineCapacity = 8;
  union {
    char inline_[kInlineCapacity];
    char* heap_;
  };
};

// Writes its model's text at another place in the tree and silences the
// model, so the text is written once. The model stays in the tree.
class CopiedToken final : public Token {
 public:
  explicit CopiedToken(Token& model);

  Token* Model;  // not owned
};

// Whether a token ending in before and one starting with after, written
// without a blank between them, would be scanned as one token (a word, ":=",
// "<=", "..", a comment opener and the like).
bool WouldReadAsOne(char before, char after);

// Scanned tokens are released as a bare Token, so they must be one in size.
static_assert(sizeof(ScannedToken) == sizeof(Token));
// A source holds a token for every few bytes: they are kept small.
static_assert(sizeof(Token) <= 5 * sizeof(void*));

// Destroys a node that is no longer in a tree. A scanned token has nothing
// to clean up, and trees are mostly such tokens, so it goes back to the pool
// without a virtual destructor call.
inline void DestroyNode(Node* node) noexcept {
  if (node->IsToken() && static_cast<Token*>(node)->Plain)
    Token::operator delete(node, sizeof(Token));
  else
    delete node;
}

}  // namespace engine
