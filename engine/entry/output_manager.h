#pragma once
// Collects the formatted text in a fixed buffer and hands it to the host
// through WriteData whenever the buffer would overflow and once at the end.
// Indentation is applied here only: at the start of a line, IndentLevel times
// the indent width of blanks go before the first text.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/lexer/token.h"
#include "platform/global_memory.h"

namespace engine {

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
  // The token's span (pre-spaces kKeepSpacing) or its text; at a line start
  // its text after the indentation.
  void WriteToken(const Token& token);
  void Flush();

  // What has been handed to the host: its length, and its checksum while
  // one is kept.
  struct Handed {
    std::int64_t bytes = 0;
    std::uint64_t checksum = kChecksumStart;
  };
  const Handed& HandedSoFar() const { return handed_; }
  // Keeps a checksum of the text handed over, for a later try of the call.
  void KeepChecksum() { checksummed_ = true; }
  // Forgets the text and layout state of a try that failed, before another
  // try of the same call. What the host took of it stays taken: the same
  // text from the new try is checked against its checksum and not handed
  // over twice, and other text fails the call.
  void StartAgain();

  // The blanks written at a line start: none at a level at or below 0.
  std::int16_t IndentColumns() const;
  // The last byte written, or 0 before the first.
  char LastByte() const { return used_ > 0 ? buffer_[used_ - 1] : lastHanded_; }

  // The line break the engine writes: the source's own convention (CR LF
  // when the source's first break is CR LF, otherwise LF). The source's
  // extent also tells where tokens may be copied a block at a time.
  std::string_view LineBreak() const { return lineBreak_; }
  void SetLineBreakFromSource(const char* begin, const char* end);
  // A break written where a construct must start a new line: it does not
  // count as a line start, so the next text is not indented.
  void WriteBreakWithoutLineStart();

  void SetPendingLineBreak() { PendingLineBreak = true; }
  // Settles a pending line break before next is written: the break is
  // written, unless next is a newline or a semicolon or a line has just
  // started. Answers whether it wrote one.
  bool WritePendingLineBreak(const Token& next);

  // The column of the anchor token just written, whose text was length
  // bytes long; continuation lines are placed from it.
  void SetAnchor(std::uint32_t length);
  std::int32_t AnchorColumn() const { return anchorColumn_; }
  // The column the next byte is written at: the length of the current line.
  std::int32_t Column() const;

  // Layout state, read and changed by the constructs.
  std::int16_t IndentLevel = 0;
  bool PendingLineBreak = false;
  bool AtLineStart = false;

 private:
  // Short tokens from the source are copied as one block of this size,
  // which may take bytes after them along: those stay behind the text.
  static constexpr std::uint32_t kBlock = 16;

  void WriteTokenAnywhere(const Token& token);
  bool BlockFits(const char* bytes, std::uint32_t length, std::int32_t at) const;
  // Copies to buffer_ + at, which has room for length bytes.
  void Put(std::int32_t at, const char* bytes, std::uint32_t length);
  void PutBlanks(std::int32_t at, std::int32_t count);
  void HandOver();
  void Append(const char* text, std::int32_t length);
  void AppendBlanks(std::int32_t count);
  void WriteBytes(const char* text, std::int32_t length, bool mayIndent);

  static constexpr std::uint64_t kChecksumStart = 14695981039346656037u;

  std::int32_t capacity_;
  platform::memory::Handle memory_ = nullptr;
  char* buffer_ = nullptr;
  std::int32_t used_ = 0;
  std::int32_t sourceBytes_ = 0;
  std::string_view lineBreak_ = "\n";
  // A block read from the source may start at most blockSpan_ bytes after
  // blockStart_ (an address); with no source, nowhere.
  std::uintptr_t blockStart_ = 0;
  std::uintptr_t blockSpan_ = 0;
  // The column at the start of the buffer: the length of the line that the
  // text handed over so far ends with.
  std::int64_t handedColumn_ = 0;
  std::int32_t anchorColumn_ = 0;
  char lastHanded_ = 0;  // the last byte handed over
  Handed handed_;
  bool checksummed_ = false;
  // What an earlier try handed over, which this one only checks.
  Handed earlier_;
  bool checkingEarlier_ = false;
};

// A short token from the source, written at `at` with room for a block and
// the zero byte after it.
inline bool OutputManager::BlockFits(const char* bytes, std::uint32_t length, std::int32_t at) const {
  return length <= kBlock && reinterpret_cast<std::uintptr_t>(bytes) - blockStart_ < blockSpan_ &&
         at + static_cast<std::int64_t>(kBlock) < capacity_;
}

inline void OutputManager::Put(std::int32_t at, const char* bytes, std::uint32_t length) {
  if (BlockFits(bytes, length, at))
    std::memcpy(buffer_ + at, bytes, kBlock);  // a fixed size: no call
  else
    std::memcpy(buffer_ + at, bytes, length);
}

// Most tokens are short, come from the source and go out in the middle of a
// line: one block copy, and no call.
inline void OutputManager::WriteToken(const Token& token) {
  const bool wholeSpan = token.PreSpaces == Token::kKeepSpacing;
  const char* bytes = wholeSpan ? token.SpanStart() : token.TextStart;
  const std::uint32_t length = wholeSpan ? token.SpanLength() : token.TextLength;
  if (PendingLineBreak || AtLineStart || length == 0 || !BlockFits(bytes, length, used_)) {
    WriteTokenAnywhere(token);
    return;
  }
  std::memcpy(buffer_ + used_, bytes, kBlock);
  used_ += static_cast<std::int32_t>(length);
  AtLineStart = bytes[length - 1] == '\n';
  sourceBytes_ += static_cast<std::int32_t>(token.SpanLength());
}

}  // namespace engine
