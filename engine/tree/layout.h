#pragma once
// Shared layout operations: the constructs format by editing the tree before
// it is written (inserted line breaks, pre-spaces of tokens, lined-up
// operators of neighbouring members).

#include <cstdint>

#include "engine/tree/construct.h"

namespace engine {

// Inserts a generated line break right after node, unless the text up to
// and including node already ends a line: the last token written there is a
// line break (a newline, a line comment, a comment spanning lines). That
// token is searched inside node when it is a construct, so a statement that
// ends in its own newline or comment gets no second break. When node writes
// nothing (an empty construct, a token moved elsewhere) and its parent is
// given, the search goes on backwards among the parent's children before it.
// Fails on a null node.
void AddNewLineIfNecessary(Node* node, const Construct* parent = nullptr);

// Inserts a generated line break right after node unless the first token
// written after it in the same child list is a line break. Nothing is
// inserted after the last node of a list: what follows belongs to another
// construct, and a break there would be added again at every run. Fails on a
// null node.
void AddNewLineAfterThisIfNecessary(Node* node);

// The last token written at or below node; null when it writes nothing.
const Token* LastWrittenToken(const Node* node);
// The first token written at or below node; null when it writes nothing.
const Token* FirstWrittenToken(const Node* node);

// Leading blanks of a token's span (its source indentation when it began a
// line), counted up to the blank limit.
std::int32_t LeadingBlanks(const Token& t);

// Padding of a line-up member: the column minus its own width; a member wider
// than the column gets none.
std::int16_t LineUpPadding(std::int32_t column, std::int32_t width);

// The line-up scheme, shared by the assignment line-up and the declaration
// line-ups, which bring their own members, measure and options.
struct LineUpRule {
  bool (*IsMember)(const Construct& child);
  // Measures the member, stores the width in it and returns it.
  std::int16_t (*Measure)(Construct& member);
  // Pads the member's aligned token up to column.
  void (*Pad)(Construct& member, std::int16_t column);
  std::int16_t MinCount;
  std::int16_t MaxSpaces;
  bool CommentsStop;
  bool BlanksStop;
  // Optional. A member for which it answers true closes the open group and
  // opens the next one; atLineStart tells whether the member begins its line.
  bool (*SplitsGroup)(Construct& member, bool atLineStart) = nullptr;
  // Optional. Takes a closed group instead of LineUpGroup, for a line-up
  // that is settled while the group is written.
  void (*DeferGroup)(Node* first, int count, std::int16_t maxColumn) = nullptr;
};

// Finds the groups of consecutive members among the sequence's direct
// children and lines up every group of at least MinCount members.
void LineUpMembers(Construct& sequence, const LineUpRule& rule);

// The same, a child at a time, for a list that is written while it is still
// being read: a group is lined up as soon as a child closes it, before any of
// its members is written.
class MemberGroups {
 public:
  explicit MemberGroups(const LineUpRule& rule) : rule_(rule) {}
  // Takes the sequence's next child.
  void Take(Node* child);
  // Ends the last group.
  void Finish() { Close(); }
  // The first member of the group still open; null when none is.
  Node* OpenGroup() const { return first_; }

 private:
  void Close();

  const LineUpRule& rule_;
  Node* first_ = nullptr;
  int members_ = 0;
  bool lastWasSemicolon_ = false;
  bool atLineStart_ = false;  // the next child would begin its line
};
// Lines up count member constructs from first on (tokens between them are
// passed over) at the widest width, capped at maxColumn.
void LineUpGroup(Node* first, int count, std::int16_t maxColumn, const LineUpRule& rule);

}  // namespace engine
