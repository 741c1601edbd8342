// Placeholder until the top-level state machine lands: an empty source is
// formatted (there is nothing to write); anything else is refused.
#include "engine/driver/top_level.h"

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"

namespace engine {

void ParseTopLevel(Parser&) {
  if (Token* token = tokenizer().GetToken()) {
    delete token;
    fail("Parsing Error in <ParseTopLevel>, the top-level driver is not available.");
  }
  output().Flush();
}

}  // namespace engine
