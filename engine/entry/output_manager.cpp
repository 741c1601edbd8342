#include "engine/entry/output_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/token.h"
#include "engine/options/format_options.h"
#include "platform/message_box.h"

namespace engine {

namespace mem = platform::memory;

namespace {
// One byte after the text always stays free for the zero byte of a hand-over,
// so even a host asking for a smaller buffer gets room for one byte a chunk.
constexpr std::int32_t kMinimumCapacity = 2;
}  // namespace

OutputManager::OutputManager(std::int32_t capacity) : capacity_(std::max(capacity, kMinimumCapacity)) {
  memory_ = mem::globalAlloc(mem::GMEM_MOVEABLE | mem::GMEM_ZEROINIT, static_cast<std::size_t>(capacity_));
  if (memory_) buffer_ = static_cast<char*>(mem::globalLock(memory_));
  if (!buffer_) {
    if (memory_) mem::globalFree(memory_);
    memory_ = nullptr;
    platform::messageBox(nullptr, "OutputManager unable to allocate write buffer", "Ravarade.dll ERROR",
                         platform::MB_OK);
    throw SetupFailed();
  }
}

OutputManager::~OutputManager() {
  if (memory_) {
    mem::globalUnlock(memory_);
    mem::globalFree(memory_);
  }
}

namespace {
// Bytes after the last line feed in [text, text + length), or -1 if none.
std::int64_t AfterLastLineFeed(const char* text, std::int32_t length) {
  const void* lf = length > 0 ? ::memrchr(text, '\n', static_cast<std::size_t>(length)) : nullptr;
  return lf ? text + length - (static_cast<const char*>(lf) + 1) : -1;
}
}  // namespace

void OutputManager::SetAnchor(std::uint32_t length) {
  std::int64_t column = AfterLastLineFeed(buffer_, used_);
  if (column < 0) column = handedColumn_ + used_;
  anchorColumn_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(column - length, 0, INT16_MAX));
}

std::int32_t OutputManager::Column() const {
  std::int64_t column = AfterLastLineFeed(buffer_, used_);
  if (column < 0) column = handedColumn_ + used_;
  return static_cast<std::int32_t>(std::min<std::int64_t>(column, INT32_MAX));
}

namespace {
// Eight bytes a step: a try under a limit checksums all it hands over.
std::uint64_t Checksum(std::uint64_t sum, const char* bytes, std::int32_t length) {
  constexpr std::uint64_t kPrime = 1099511628211u;
  std::int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    sum = (sum ^ word) * kPrime;
    sum ^= sum >> 29;
  }
  for (; i < length; ++i) sum = (sum ^ static_cast<unsigned char>(bytes[i])) * kPrime;
  return sum;
}
}  // namespace

void OutputManager::HandOver() {
  const std::int64_t column = AfterLastLineFeed(buffer_, used_);
  handedColumn_ = column >= 0 ? column : handedColumn_ + used_;
  if (used_ > 0) lastHanded_ = buffer_[used_ - 1];
  std::int32_t used = used_, sourceBytes = sourceBytes_;
  used_ = 0;
  sourceBytes_ = 0;
  const std::int64_t before = handed_.bytes;
  handed_.bytes += used;
  if (checksummed_) handed_.checksum = Checksum(handed_.checksum, buffer_, used);
  if (checkingEarlier_ && before < earlier_.bytes) {
    // The same pieces come again, as the text and the buffer are the same.
    if (handed_.bytes > earlier_.bytes ||
        (handed_.bytes == earlier_.bytes && handed_.checksum != earlier_.checksum))
      fail("System Error. A second try of the call on a larger stack formatted the source otherwise.");
    return;
  }
  CallWriteData(buffer_, used, sourceBytes);
}

void OutputManager::StartAgain() {
  earlier_ = handed_;
  checkingEarlier_ = checksummed_ = true;
  handed_ = Handed{};
  used_ = sourceBytes_ = 0;
  handedColumn_ = 0;
  anchorColumn_ = 0;
  lastHanded_ = 0;
  IndentLevel = 0;
  PendingLineBreak = AtLineStart = false;
}

void OutputManager::Flush() {
  if (used_ > 0) HandOver();
}

// Copies bytes in, handing the buffer over whenever it is full, so a text
// larger than the buffer arrives in pieces.
void OutputManager::Append(const char* text, std::int32_t length) {
  while (length > 0) {
    std::int32_t room = capacity_ - 1 - used_;
    if (room == 0) {
      HandOver();
      continue;
    }
    std::int32_t n = std::min(room, length);
    std::memcpy(buffer_ + used_, text, static_cast<std::size_t>(n));
    used_ += n;
    text += n;
    length -= n;
  }
}

void OutputManager::AppendBlanks(std::int32_t count) {
  while (count > 0) {
    std::int32_t room = capacity_ - 1 - used_;
    if (room == 0) {
      HandOver();
      continue;
    }
    std::int32_t n = std::min(room, count);
    std::memset(buffer_ + used_, ' ', static_cast<std::size_t>(n));
    used_ += n;
    count -= n;
  }
}

std::int16_t OutputManager::IndentColumns() const {
  const auto columns = static_cast<std::int16_t>(options().value(settings::Option::IndentCharsPerIndent) * IndentLevel);
  return std::max<std::int16_t>(columns, 0);
}

void OutputManager::PutBlanks(std::int32_t at, std::int32_t count) {
  static constexpr char kBlanks[kBlock + 1] = "                ";
  if (at + static_cast<std::int64_t>(count) + kBlock <= capacity_) {
    for (std::int32_t n = 0; n < count; n += kBlock) std::memcpy(buffer_ + at + n, kBlanks, kBlock);
  } else {
    std::memset(buffer_ + at, ' ', static_cast<std::size_t>(count));
  }
}

void OutputManager::WriteBytes(const char* text, std::int32_t length, bool mayIndent) {
  std::int32_t indent = 0;
  if (AtLineStart && mayIndent) {
    indent = IndentColumns();
    AtLineStart = false;
  }
  if (used_ > 0 && static_cast<std::int64_t>(indent) + length + used_ >= capacity_) HandOver();
  if (length <= 0) return;
  if (text[0] == '\n' || text[0] == '\r') indent = 0;
  if (text[length - 1] == '\n') AtLineStart = true;
  if (static_cast<std::int64_t>(indent) + length + used_ < capacity_) {
    PutBlanks(used_, indent);
    Put(used_ + indent, text, static_cast<std::uint32_t>(length));
    used_ += indent + length;
    return;
  }
  AppendBlanks(indent);
  Append(text, length);
}

std::int32_t OutputManager::WriteText(const char* text, std::int32_t length) {
  WriteBytes(text, length, true);
  return used_;
}

void OutputManager::WriteChars(const char* text, std::int32_t length) {
  if (length == 0) length = static_cast<std::int32_t>(std::strlen(text));
  WriteText(text, length);
}

void OutputManager::WriteSpaces(std::int32_t count) {
  if (count <= 0) return;
  if (used_ > 0 && static_cast<std::int64_t>(count) + used_ >= capacity_) HandOver();
  AppendBlanks(count);
}

bool OutputManager::WritePendingLineBreak(const Token& next) {
  if (!PendingLineBreak) return false;
  // At a line start the line has ended already: a break there would leave
  // one more empty line at every run.
  if (AtLineStart || next.Class == kClassNewline) {
    PendingLineBreak = false;  // the line start, or the token's own break, serves
  } else if (next.Kind != kKindSemicolon) {
    // The break comes after a semicolon, before anything else.
    Append(lineBreak_.data(), static_cast<std::int32_t>(lineBreak_.size()));
    PendingLineBreak = false;
    AtLineStart = true;
    return true;
  }
  return false;
}

// Any token: at a line start, after a pending break, long, made by a layout
// rule, or into a buffer without room for a block.
void OutputManager::WriteTokenAnywhere(const Token& token) {
  bool wholeSpan = token.PreSpaces == Token::kKeepSpacing;
  const char* bytes = wholeSpan ? token.SpanStart() : token.TextStart;
  std::uint32_t length = wholeSpan ? token.SpanLength() : token.TextLength;
  WritePendingLineBreak(token);
  // At a line start the indentation replaces the source's white space.
  if (AtLineStart) {
    bytes = token.TextStart;
    length = token.TextLength;
  }
  WriteText(bytes, static_cast<std::int32_t>(length));
  sourceBytes_ += static_cast<std::int32_t>(token.SpanLength());
}

void OutputManager::SetLineBreakFromSource(const char* begin, const char* end) {
  const std::ptrdiff_t size = end - begin;
  blockStart_ = reinterpret_cast<std::uintptr_t>(begin);
  blockSpan_ = size >= static_cast<std::ptrdiff_t>(kBlock) ? static_cast<std::uintptr_t>(size - kBlock + 1) : 0;
  const void* lf = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
  bool crlf = lf && static_cast<const char*>(lf) > begin && static_cast<const char*>(lf)[-1] == '\r';
  lineBreak_ = crlf ? std::string_view("\r\n") : std::string_view("\n");
}

void OutputManager::WriteBreakWithoutLineStart() {
  if (used_ > 0 && static_cast<std::int64_t>(lineBreak_.size()) + used_ >= capacity_) HandOver();
  Append(lineBreak_.data(), static_cast<std::int32_t>(lineBreak_.size()));
}

}  // namespace engine
