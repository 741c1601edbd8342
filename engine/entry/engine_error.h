#pragma once
// Parse and layout failures are thrown as a message text; the run catches it
// once and shows it with the line number.

#include <exception>
#include <string>

namespace engine {

class EngineMessage : public std::exception {
 public:
  explicit EngineMessage(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

[[noreturn]] inline void fail(std::string text) { throw EngineMessage(std::move(text)); }

// A part of the call could not be set up and has already shown its own box.
class SetupFailed : public std::exception {
 public:
  const char* what() const noexcept override { return "engine part could not be set up"; }
};

}  // namespace engine
