#pragma once

namespace engine {

class Parser;

// Streams the whole source through the top-level state machine, one
// top-level construct at a time, and flushes the output at the end.
void ParseTopLevel(Parser& parser);

}  // namespace engine
