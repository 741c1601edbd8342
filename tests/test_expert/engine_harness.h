#pragma once
// Drives the real ravarade.so through the test expert module, as the IDE
// expert would: both libraries loaded, one RuzuzizoDiveru call a run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_expert/test_expert.h"

namespace testing_support {

struct EngineRun {
  int result = -1;
  std::string output;
  std::string calls;  // one letter a callback call: R, D, W
  std::vector<std::int32_t> chunkLengths;
  std::vector<std::int32_t> chunkSourceBytes;
  bool chunksZeroTerminated = true;
};

class EngineHarness {
 public:
  // Which build of the test expert to load: the full one, one without the
  // RequestDefineList export, or none at all.
  enum class Expert { Full, WithoutDefineList, None };
  explicit EngineHarness(Expert expert = Expert::Full);
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  // inputCapacity 0 means: the source length plus one, as the expert sizes it.
  EngineRun format(const std::string& source, const std::string& defineList = "WIN32,VER90",
                   std::int32_t outputCapacity = 32000, std::int32_t inputCapacity = 0);

  // Only the call and its result; the output stays with the test expert.
  std::int16_t call(const std::string& source, const std::string& defineList = "WIN32,VER90",
                    std::int32_t outputCapacity = 32000, std::int32_t inputCapacity = 0);
  // The output of the last call.
  std::string_view output() const;

  // The same, with a host whose WriteData answers false.
  EngineRun formatRefusing(const std::string& source);

  TestExpertState* state() { return state_; }
  // >= 0: RequestData answers this count whatever it placed.
  std::int32_t forcedCount = -1;

 private:
  void* engine_ = nullptr;
  void* expert_ = nullptr;
  TestExpertState* state_ = nullptr;
  bool refuse_ = false;
  std::int16_t (*entry_)(std::int32_t, std::int32_t) = nullptr;
};

}  // namespace testing_support
