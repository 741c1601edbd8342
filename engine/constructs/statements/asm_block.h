#pragma once
// AsmBlock: asm ... end, taken over line by line without layout of its own;
// each line after the asm keyword's line is an AsmLine. The assembler text
// follows none of the statement grammar, so only the block's end is sought.

#include "engine/tree/construct.h"

namespace engine {

class AsmBlock final : public Construct {
 public:
  AsmBlock() : Construct(CON_ASM_BLOCK) {}
  void Parse(Token* first, int terminationSet) override;
};

class AsmLine final : public Construct {
 public:
  AsmLine() : Construct(CON_ASM_LINE) {}
  // Ends after the line's newline; an end that closes the block is given
  // back to it.
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
