#pragma once
// For tests that run the parser directly: the callbacks read the source from
// a text in memory, give the defines an IDE passes, and discard the output.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/entry/callbacks.h"

namespace engine::testing_text {

inline std::string gText;

inline std::int32_t ProvideText(char* buffer, std::int32_t capacity) {
  auto n = std::min<std::int32_t>(static_cast<std::int32_t>(gText.size()), capacity - 1);
  std::memcpy(buffer, gText.data(), static_cast<std::size_t>(n));
  return n;
}
inline std::int32_t ProvideDefines(char* buffer, std::int32_t) {
  std::strcpy(buffer, "WIN32,VER90");
  return 0;
}
inline bool Discard(char*, std::int32_t, std::int32_t) { return true; }

// Makes source what the next parse reads.
inline void UseSource(std::string source) {
  gText = std::move(source);
  gCallbacks = Callbacks{ProvideText, Discard, ProvideDefines};
}

}  // namespace engine::testing_text
