#include "engine/tree/statement_sequence.h"

#include "engine/constructs/statements/statement.h"
#include "engine/entry/engine_parts.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"

namespace engine {

namespace {

using settings::Option;

bool IsAssignmentMember(const Construct& child) {
  return child.FirstChild && !child.FirstChild->IsToken() &&
         static_cast<const Construct*>(child.FirstChild)->Id == CON_ASSIGNMENT_STATEMENT;
}

AssignmentStatement& AssignmentOf(Construct& member) { return *static_cast<AssignmentStatement*>(member.FirstChild); }

}  // namespace

LineUpRule StatementSequence::AssignmentRule() {
  const FormatOptions& o = options();
  return LineUpRule{
      IsAssignmentMember,
      [](Construct& m) { return AssignmentOf(m).LeftSideWidth(); },
      [](Construct& m, std::int16_t column) { AssignmentOf(m).SetOperatorPadding(column); },
      o.value(Option::AssignmentMinCount),
      o.value(Option::AssignmentMaxSpaces),
      o.flag(Option::AssignmentCommentsStop),
      o.flag(Option::AssignmentBlanksStop),
  };
}

void StatementSequence::LineUpAssignments() { LineUpMembers(*this, AssignmentRule()); }

void StatementSequence::LineUpGroup(Node* firstMember, int count, std::int16_t maxColumn) {
  engine::LineUpGroup(firstMember, count, maxColumn, AssignmentRule());
}

}  // namespace engine
