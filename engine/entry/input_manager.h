#pragma once
// Holds the whole source text of one engine call in one buffer, filled at
// once through the host's RequestData. Tokens point into this buffer, so it
// outlives every token of the call.

#include <cstdint>

#include "platform/global_memory.h"

namespace engine {

class InputManager {
 public:
  // Allocates the buffer and has the host fill it. Throws SetupFailed after
  // showing its own box when the buffer can't be had.
  explicit InputManager(std::int32_t capacity);
  ~InputManager();
  // Takes over other's buffer, read again from its start.
  InputManager(InputManager&& other) noexcept;
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  // The next byte (0..255) and advance; -1 at the end of the input.
  int GetChar() { return ReadPosition < End ? static_cast<unsigned char>(*ReadPosition++) : -1; }
  int PeekChar() const { return ReadPosition < End ? static_cast<unsigned char>(*ReadPosition) : -1; }

  // After a parse error: the source, a separator block with "Reading
  // Position", and the unread rest, in "source.txt" of the temp folder.
  void WriteSourceDump() const;

  char* Buffer = nullptr;       // first byte of the source
  char* End = nullptr;          // one past the last byte of the source
  char* ReadPosition = nullptr; // the next byte to read
  char* SpanStart = nullptr;    // where the current token's span begins (set by the scanner)
  char* TextStart = nullptr;    // where the current token's text begins (set by the scanner)

 private:
  platform::memory::Handle memory_ = nullptr;
};

}  // namespace engine
