#pragma once
// The per-call parts of the engine, reached through engine-wide pointers that
// the Parser sets while it lives. One call runs at a time.

namespace engine {

class FormatOptions;
class Tokenizer;
class OutputManager;
class StringList;

extern FormatOptions* gOptions;
extern Tokenizer* gTokenizer;
extern OutputManager* gOutput;
extern StringList* gDefines;

inline const FormatOptions& options() { return *gOptions; }
inline Tokenizer& tokenizer() { return *gTokenizer; }
inline OutputManager& output() { return *gOutput; }
inline StringList& defineList() { return *gDefines; }

}  // namespace engine
