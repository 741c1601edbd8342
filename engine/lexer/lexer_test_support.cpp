/*
 * Sets up the engine's global pointers and host callbacks around one source text, so that lexer
 * tests can pull tokens and read the output. The texts and pointers are shared by the whole
 * program, so only one LexerCall may live at a time.
 */
#include "engine/lexer/lexer_test_support.h"

#include <cstring>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_parts.h"

namespace engine::testing {
namespace {

std::string gSource;
std::string gWritten;

std::int32_t provideSource(char* buffer, std::int32_t capacity) {
  auto count = static_cast<std::int32_t>(gSource.size());
  // One byte of the buffer stays free for the terminating zero; the constructor asks for the
  // text's size plus one, so the whole text fits.
  if (count > capacity - 1) count = capacity - 1;
  std::memcpy(buffer, gSource.data(), static_cast<std::size_t>(count));
  return count;
}

bool collect(char* buffer, std::int32_t length, std::int32_t) {
  gWritten.append(buffer, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

LexerCall::LexerCall(std::string source, const std::vector<std::string>& defines)
    : options_(FormatOptions::defaults()) {
  gSource = std::move(source);
  gWritten.clear();
  gCallbacks.requestData = provideSource;
  gCallbacks.writeData = collect;
  for (const std::string& d : defines) defines_.Add(d);
  gOptions = &options_;
  gDefines = &defines_;
  tokenizer_ = std::make_unique<Tokenizer>(static_cast<std::int32_t>(gSource.size() + 1));
  gTokenizer = tokenizer_.get();
  output_ = std::make_unique<OutputManager>(32000);
  gOutput = output_.get();
  output_->SetLineBreakFromSource(gSource.data(), gSource.data() + gSource.size());
}

LexerCall::~LexerCall() {
  // The members are destroyed after this body, so the globals let go of them first.
  gOutput = nullptr;
  gTokenizer = nullptr;
  gDefines = nullptr;
  gOptions = nullptr;
}

std::string LexerCall::Written() {
  output_->Flush();
  return gWritten;
}

std::vector<std::string> LexerCall::RemainingTexts() {
  std::vector<std::string> texts;
  // The caller owns each delivered token, and a null pointer ends the input.
  while (Token* t = tokenizer_->GetToken()) {
    texts.emplace_back(t->Text());
    delete t;
  }
  return texts;
}

}  // namespace engine::testing
