#pragma once
// How deep the construct tree of a source can nest, found before the call
// by one pass over its text, without recursion: the engine's stack is sized
// from it, so a large source that nests little needs a small stack.

#include <string_view>

namespace engine {

// At least the nesting levels the parse of source reaches (as the tree
// counts them), at most kMaxNestingDepth. Each word or bracket that opens a
// construct counts at least what its construct costs the tree; one that ends
// without a closing word (an if, a loop, an array type) counts until the
// semicolon that ends its statement or declaration; every branch of a
// conditional define counts.
int NestingLevelsOf(std::string_view source);

}  // namespace engine
