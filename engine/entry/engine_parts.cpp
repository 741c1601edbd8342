/*
 * Defines the engine-wide part pointers, null until a Parser sets them.
 */
#include "engine/entry/engine_parts.h"

namespace engine {

FormatOptions* gOptions = nullptr;
Tokenizer* gTokenizer = nullptr;
OutputManager* gOutput = nullptr;
StringList* gDefines = nullptr;

}  // namespace engine
