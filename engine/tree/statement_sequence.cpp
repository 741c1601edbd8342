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
      // The last line of a left side over lines is measured as written from
      // where the statement starts, which only writing it tells, unless the
      // statement begins its line: such a member leads a group of its own,
      // and its group is lined up once it has written its left side.
      [](Construct& m, bool atLineStart) { return !atLineStart && AssignmentOf(m).LeftSideSpansLines(); },
      [](Node* first, int count, std::int16_t maxColumn) {
        AssignmentOf(*static_cast<Construct*>(first)).LeadGroup(first, count, maxColumn);
      },
  };
}

void StatementSequence::LineUpAssignments() { LineUpMembers(*this, AssignmentRule()); }

void StatementSequence::LineUpGroup(Node* firstMember, int count, std::int16_t maxColumn) {
  engine::LineUpGroup(firstMember, count, maxColumn, AssignmentRule());
}

}  // namespace engine
