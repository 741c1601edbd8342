#pragma once
// CompoundStatement: begin ... end. Its indentation follows the IndentGroup
// of the construct whose statement part it is; as such a part it also places
// its begin and end on their lines.

#include "engine/tree/statement_sequence.h"

namespace engine {

class CompoundStatement final : public StatementSequence {
 public:
  CompoundStatement() : StatementSequence(CON_COMPOUND_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  // Writes the list and destroys each child once it is written, so the
  // compound statement is empty afterwards.
  void Manipulate() override;
  // Parse and Manipulate in one, for the main block of a program or unit:
  // each child is written and destroyed as soon as nothing read after it can
  // change it, so a long block never lies in memory whole. The output is
  // Manipulate's; the compound statement is empty afterwards.
  void ParseAndWrite(Token* first);

  // Called through the holding Statement during context's Manipulate, before
  // anything of context is written; keyword ends the line the part follows.
  void PlaceBeginAndEnd(Construct& context, Token& keyword);
  // After context has written all its children: when its group wants end as
  // the only token on its line, the next token written starts a new line.
  void BreakAfterEnd(Construct& context);

 private:
  class Writer;
  // afterStatement runs whenever a statement and its semicolon are in.
  template <class AfterStatement>
  void ParseList(Token* first, AfterStatement afterStatement);
  void WriteAndDestroyFirstChild();
};

}  // namespace engine
