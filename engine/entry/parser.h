#pragma once
// One Parser per engine call: it creates the call's four parts in order,
// runs the top-level driver under the one handler for thrown messages, and
// destroys the parts again.

#include <cstdint>
#include <string>

namespace engine {

class Node;

class Parser {
 public:
  // Throws SetupFailed (a box was shown) or std::bad_alloc; whatever was
  // created before is destroyed again.
  Parser(std::int32_t inputCapacity, std::int32_t outputCapacity);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // 0 when the whole source was formatted and handed over, 1 after a failure
  // that has been shown in a box.
  int Run();
  // Run, with the first try on a stack for firstLevels of nesting (at most
  // as many as the source's size allows); Run takes them from the source.
  int Run(int firstLevels);

  // The top-level construct the driver has created and not yet destroyed.
  // The driver sets and clears it; Run destroys what it still holds.
  Node* PendingConstruct = nullptr;

  // A message thrown while the define list was set up; the call reports it
  // as a failed run.
  const std::string& SetupMessage() const { return setupMessage_; }
  // Destroys the pending construct, shows the text with the line number
  // after writing the source dump, and answers 1.
  int Fail(const std::string& text);

 private:
  void DestroyParts();
  void DestroyPending();
  void StartAgain();
  std::string setupMessage_;
};

}  // namespace engine
