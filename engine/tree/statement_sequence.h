#pragma once
// The common base of the statement lists (compound statement, repeat, try,
// exception, initialization and finalization blocks): it lines up the ":="
// of consecutive assignment statements.

#include "engine/tree/construct.h"
#include "engine/tree/layout.h"

namespace engine {

class StatementSequence : public Construct {
 public:
  using Construct::Construct;

  // Lines up every group of consecutive assignment statements among the
  // children, by the assignment options.
  void LineUpAssignments();
  // The assignment line-up by the current options.
  static LineUpRule AssignmentRule();
  void LineUpGroup(Node* firstMember, int count, std::int16_t maxColumn);
};

}  // namespace engine
