#pragma once
// How deep the construct tree of a source can nest, found before the call
// by one pass over its text, without recursion: the engine's stack is sized
// from it, so a large source that nests little needs a small stack.

#include <cstdint>
#include <string_view>

namespace engine {

// At least the nesting levels the parse of source reaches (as the tree
// counts them) for the ways of nesting the pass knows, at most
// kMaxNestingDepth. Each word or bracket that opens a construct counts at
// least what its construct costs the tree; one that ends without a closing
// word (an if, a loop, an array type) counts until the semicolon that ends
// its statement or declaration; every branch of a conditional define
// counts, and a branch closes only what it opened itself. A source it
// misjudges costs the engine a second try on a larger stack.
int NestingLevelsOf(std::string_view source);

// The levels, and the work the pass took: the words it read and the frames
// it opened, closed and looked at. Linear in the source, whatever it holds.
struct NestingPass {
  int levels;
  std::int64_t steps;
};
NestingPass NestingPassOver(std::string_view source);

}  // namespace engine
