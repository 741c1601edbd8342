/*
 * Keeps the conditional symbols as strings in the order they arrive. The constructor has the host
 * fill a zeroed buffer and passes it to AddCommaSeparated, whose pieces go through Add. Remove and
 * Contains share one comparison, so they agree on which symbols are the same.
 */
#include "engine/entry/string_list.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_error.h"

namespace engine {
namespace {

constexpr int kDefineListCapacity = 1024;

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameSymbol(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

}  // namespace

StringList::StringList() {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kDefineListCapacity]());
  if (!buffer) fail("Not enought memory available for String List");
  CallRequestDefineList(buffer.get(), kDefineListCapacity);
  AddCommaSeparated(buffer.get());
}

void StringList::AddCommaSeparated(std::string_view text) {
  std::size_t start = 0;
  // For "A,,B" the pieces are [0,1), the empty [2,2), which is skipped, and [3,4); start then
  // becomes 5, past the size of 4, and the loop ends.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) Add(text.substr(start, comma - start));
    start = comma + 1;
  }
}

void StringList::Add(std::string_view text) {
  if (text.empty()) return;  // an empty name can never be asked for
  try {
    items_.emplace_back(text);
  } catch (const std::bad_alloc&) {
    fail("Not enought memory available for String in list");
  }
}

void StringList::Remove(std::string_view text) {
  // Erases every match, since Add lets duplicates in.
  std::erase_if(items_, [&](const std::string& item) { return sameSymbol(item, text); });
}

bool StringList::Contains(std::string_view text) const {
  return std::any_of(items_.begin(), items_.end(), [&](const std::string& item) { return sameSymbol(item, text); });
}

}  // namespace engine
