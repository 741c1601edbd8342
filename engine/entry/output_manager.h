#pragma once
// Collects the formatted text in a fixed buffer and hands it to the host
// through WriteData whenever the buffer would overflow and once at the end.
// Indentation is applied here only: at the start of a line, IndentLevel times
// the indent width of blanks go before the first text.

#include <cstdint>
#include <string_view>

#include "platform/global_memory.h"

namespace engine {

class Token;

class OutputManager {
 public:
  // Throws SetupFailed after showing its own box when the buffer can't be had.
  explicit OutputManager(std::int32_t capacity);
  virtual ~OutputManager();
  OutputManager(const OutputManager&) = delete;
  OutputManager& operator=(const OutputManager&) = delete;

  // Raw bytes, indented when a line starts; a text ending in LF leaves the
  // output at a line start. Returns the bytes held after the write.
  std::int32_t WriteText(const char* text, std::int32_t length);
  // length 0: up to the first zero byte.
  void WriteChars(const char* text, std::int32_t length = 0);
  void WriteSpaces(std::int32_t count);
  void WriteToken(const Token& token);
  void Flush();

  std::int16_t IndentColumns() const;

  // The line break the engine writes: the source's own convention (CR LF
  // when the source's first break is CR LF, otherwise LF).
  std::string_view LineBreak() const { return lineBreak_; }
  void SetLineBreakFromSource(const char* begin, const char* end);
  // A break written where a construct must start a new line: it does not
  // count as a line start, so the next text is not indented.
  void WriteBreakWithoutLineStart();

  void SetPendingLineBreak() { PendingLineBreak = true; }

  // Layout state, read and changed by the constructs.
  std::int16_t IndentLevel = 0;
  bool PendingLineBreak = false;
  bool AtLineStart = false;

 private:
  void HandOver();
  void Append(const char* text, std::int32_t length);
  void AppendBlanks(std::int32_t count);
  void WriteBytes(const char* text, std::int32_t length, bool mayIndent);

  std::int32_t capacity_;
  platform::memory::Handle memory_ = nullptr;
  char* buffer_ = nullptr;
  std::int32_t used_ = 0;
  std::int32_t sourceBytes_ = 0;
  std::string_view lineBreak_ = "\n";
};

}  // namespace engine
