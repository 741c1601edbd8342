#pragma once
// The one source of tokens for the driver and every Parse routine: the
// scanner plus look-ahead (Mark/Reset), give-back, line counting and
// conditional compilation. Inactive parts of an IFDEF/IFNDEF region reach
// the parser as one comment token holding their whole source text.

#include <cstdint>
#include <vector>

#include "engine/entry/input_manager.h"
#include "engine/lexer/token.h"

namespace engine {

class Tokenizer {
 public:
  // Creates the InputManager, which has the host fill the read buffer.
  explicit Tokenizer(std::int32_t inputCapacity);
  // Reads the source of input again from its start (another try of a call).
  explicit Tokenizer(InputManager&& input);
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // The next token, or null at the end of the input. A token delivered
  // outside a look-ahead belongs to the caller from then on.
  Token* GetToken();
  // The next GetToken delivers the last token again.
  void GiveBack() { giveBack_ = true; }
  // Starts a look-ahead after the last delivered token; Reset ends it and
  // the tokens read meanwhile are delivered again, in order.
  void Mark();
  void Reset();
  // Whether the tokens of the look-ahead just reset wait, none taken since.
  bool Redeliverable() const { return redeliverCount_ > 0 && !giveBack_; }
  // Directly after Reset: delivers the tokens of the look-ahead all at once,
  // in order, each to take, just as that many GetToken calls would. take
  // must not throw.
  template <class Take>
  void Redeliver(Take take);
  // The line on which the last delivered token ends (while marking: the
  // last look-ahead token).
  std::uint32_t LineNumber() const { return lineCount_ + lookAheadLines_; }

  InputManager& Input() { return input_; }

 private:
  Token* GetNewToken();
  Token* GetWaitingToken();
  bool ScanToken();
  Token* Scan();
  Token* ScanRaw();
  Token* TakePending();
  void Keep(Token* token);
  void MakeRoomFor(Token* token);
  void HandleDirective(Token& directive);
  void CollectConditional(Token& opening);
  void MashTokens(std::size_t skipStart);
  Token* Pending(std::size_t index) const { return pending_[head_ + index]; }
  std::size_t PendingCount() const { return pending_.size() - head_; }

  InputManager input_;
  // Scanned, not yet delivered outside a look-ahead; owned here. Entries
  // before head_ have been handed out; once all are, it is cleared.
  std::vector<Token*> pending_;
  std::size_t head_ = 0;
  Token* lastDelivered_ = nullptr;  // owned by its receiver
  // While marking: how many pending tokens the look-ahead has delivered.
  std::size_t lookAheadCount_ = 0;
  std::uint32_t lineCount_ = 1;
  std::uint32_t lookAheadLines_ = 0;
  // The last reset look-ahead, until the next token is taken.
  std::size_t redeliverCount_ = 0;
  std::uint32_t redeliverLines_ = 0;
  bool marking_ = false;
  bool giveBack_ = false;
};

template <class Take>
void Tokenizer::Redeliver(Take take) {
  lineCount_ += redeliverLines_;
  const std::size_t end = head_ + redeliverCount_;
  redeliverCount_ = 0;
  redeliverLines_ = 0;
  Token* token = nullptr;
  while (head_ < end) {
    token = pending_[head_++];
    take(token);
  }
  if (token) lastDelivered_ = token;
  if (head_ == pending_.size()) {
    pending_.clear();
    head_ = 0;
  }
}

}  // namespace engine
