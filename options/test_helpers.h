#pragma once
// Helpers of the options program's tests: dialog controls without widgets,
// a message-box recorder that answers questions as told, and stand-in
// programs on PATH.

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "options/profile.h"
#include "platform/message_box.h"
#include "tests/test_support.h"

namespace options::testing {

class FakeControls : public ProfileControls {
 public:
  std::map<std::string, std::string, std::less<>> spins;  // the field's text
  std::map<std::string, int, std::less<>> indexes;
  std::map<std::string, bool, std::less<>> checks;
  std::map<std::string, std::vector<std::string>, std::less<>> memos;
  std::map<std::string, std::string, std::less<>> texts;
  // The controls the user changed since they last received a value: a test
  // that plays the user adds them.
  std::set<std::string, std::less<>> edited;

  std::string spinText(std::string_view name) const override { return find(spins, name, std::string()); }
  void setSpinValue(std::string_view name, std::int32_t value) override {
    spins[std::string(name)] = std::to_string(value);
    forget(name);
  }
  int itemIndex(std::string_view name) const override { return find(indexes, name, -1); }
  void setItemIndex(std::string_view name, int index) override {
    indexes[std::string(name)] = index;
    forget(name);
  }
  bool checked(std::string_view name) const override { return find(checks, name, false); }
  void setChecked(std::string_view name, bool on) override {
    checks[std::string(name)] = on;
    forget(name);
  }
  std::vector<std::string> lines(std::string_view name) const override {
    return find(memos, name, std::vector<std::string>());
  }
  void setLines(std::string_view name, const std::vector<std::string>& l) override {
    memos[std::string(name)] = l;
    forget(name);
  }
  std::string text(std::string_view name) const override { return find(texts, name, std::string()); }
  void setText(std::string_view name, std::string_view t) override {
    texts[std::string(name)] = t;
    forget(name);
  }
  bool changedByUser(std::string_view name) const override { return edited.find(name) != edited.end(); }

 private:
  void forget(std::string_view name) {
    if (auto it = edited.find(name); it != edited.end()) edited.erase(it);
  }
  template <typename M, typename V>
  static V find(const M& map, std::string_view name, V fallback) {
    auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
  }
};

// Records the texts of the message boxes shown while it lives; a Yes/No
// question gets `answer`.
class Boxes {
 public:
  explicit Boxes(int answer = platform::IDYES) {
    previous_ = platform::setMessageBoxSink([this, answer](const platform::MessageBoxCall& c) {
      texts.push_back(c.text);
      return (c.style & 0xF) == platform::MB_YESNO ? answer : static_cast<int>(platform::IDOK);
    });
  }
  ~Boxes() { platform::setMessageBoxSink(std::move(previous_)); }
  std::vector<std::string> texts;

 private:
  platform::MessageBoxSink previous_;
};

// A stand-in program: a script in `folder` named `name`.
inline std::string standIn(const std::string& folder, const std::string& name, const std::string& script) {
  ::mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + name;
  testing_support::writeFile(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0700);
  return path;
}

// Puts a folder first on PATH while it lives.
class PathFirst {
 public:
  explicit PathFirst(const std::string& folder) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", ("relative:" + folder + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

}  // namespace options::testing
