#pragma once
// The conditional-compilation symbols of one call: filled from the host's
// RequestDefineList, changed by DEFINE and UNDEF directives. Symbols compare
// without regard to the case of A..Z; the same symbol may stand twice.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class StringList {
 public:
  // Asks the host for its define list and splits it at commas.
  StringList();
  // An empty list that doesn't ask the host (tests).
  struct Empty {};
  explicit StringList(Empty) {}
  virtual ~StringList() = default;

  void Add(std::string_view text);
  void Remove(std::string_view text);
  bool Contains(std::string_view text) const;
  const std::vector<std::string>& Items() const { return items_; }

  // Appends the comma-separated pieces of text; empty pieces are skipped.
  void AddCommaSeparated(std::string_view text);

 private:
  std::vector<std::string> items_;
};

}  // namespace engine
