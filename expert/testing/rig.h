#pragma once
// A test rig that plays the IDE for one build of the real expert, in the
// test's own process, with a private registry and temp folder. Every test
// ends by unloading the expert and checking that it released every IDE
// object it obtained and took its menu items out again.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ide/host/host.h"
#include "platform/registry.h"
#include "tests/test_support.h"

namespace expert_testing {

// What the installation folder holds as its engine.
// RealCopy: a copy of the real engine in the sandbox, which a test may replace.
enum class Engine { Stub, StubWithoutEntry, NotALibrary, None, Real, RealCopy };

struct RigConfig {
  int build = 2;
  int ideVersion = 0;  // 0: the build's own
  Engine engine = Engine::Stub;
  // Written as RootDir instead of the folder that holds the engine; nullopt
  // inside leaves RootDir out.
  std::optional<std::optional<std::string>> rootDir = {};
  std::string entry = {};
  std::string baseKey = {};
};

class ExpertRig : public ::testing::Test {
 protected:
  void TearDown() override;

  // Writes the installation, starts the host and loads the expert.
  void start(const RigConfig& config);
  // A file in the sandbox, opened as the current buffer.
  std::shared_ptr<idehost::Buffer> open(const std::string& name, const std::string& bytes, unsigned mode = 0644);
  std::string path(const std::string& name) const { return sandbox.root() + "/src/" + name; }
  // Clicks Edit > Ravarade.
  void ravarade();
  // What the stub engine noted in its last call; empty when it was not called.
  std::map<std::string, std::string> engineLog() const;
  platform::registry::Key options() const;
  // The items the expert put after its anchor, as "caption|name|shortcut".
  std::vector<std::string> expertItems() const;

  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
  std::unique_ptr<idehost::Host> host;
  std::string installDir;  // the folder whose bin/ holds the engine
  RigConfig config;
};

std::string expertPath(int build);
std::string upper(std::string text);

}  // namespace expert_testing
