/*
 * Loads the test expert and the engine, then runs the engine once per call and gathers what the
 * callbacks recorded. The constructor resolves the entry point, call() prepares the shared state
 * and enters the engine, and format() copies the results out of that state. Without an expert
 * there is no state, so a run yields only the engine's result.
 */
#include "tests/test_expert/engine_harness.h"

#include <dlfcn.h>

#include <stdexcept>

namespace testing_support {

EngineHarness::EngineHarness(Expert expert) {
  if (expert != Expert::None) {
    std::string path = std::string(QM_TEST_EXPERT_DIR) +
                       (expert == Expert::Full ? "/full/quillomate.so" : "/partial/quillomate.so");
    expert_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!expert_) throw std::runtime_error(dlerror());
    auto reset = reinterpret_cast<TestExpertResetFn>(dlsym(expert_, "TestExpertReset"));
    state_ = reset();
  }
  engine_ = dlopen((std::string(QM_BIN_DIR) + "/ravarade.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!engine_) throw std::runtime_error(dlerror());
  entry_ = reinterpret_cast<std::int16_t (*)(std::int32_t, std::int32_t)>(dlsym(engine_, "RuzuzizoDiveru"));
  if (!entry_) throw std::runtime_error("RuzuzizoDiveru not exported");
}

// The release function lives in the expert library and frees its output buffer, so it must run
// before that library is closed.
EngineHarness::~EngineHarness() {
  if (state_) reinterpret_cast<TestExpertReleaseFn>(dlsym(expert_, "TestExpertRelease"))();
  if (engine_) dlclose(engine_);
  if (expert_) dlclose(expert_);
}

std::int16_t EngineHarness::call(const std::string& source, const std::string& defineList,
                                 std::int32_t outputCapacity, std::int32_t inputCapacity) {
  if (state_) {
    // The reset wipes every served field, so it has to come before the assignments. The state
    // borrows both texts without copying, so they must stay alive until the engine returns.
    auto reset = reinterpret_cast<TestExpertResetFn>(dlsym(expert_, "TestExpertReset"));
    reset();
    state_->source = source.data();
    state_->sourceLength = source.size();
    state_->defineList = defineList.c_str();
    state_->forcedCount = forcedCount;
    state_->writeDataResult = !refuse_;
  }
  if (inputCapacity == 0) inputCapacity = static_cast<std::int32_t>(source.size()) + 1;
  return entry_(inputCapacity, outputCapacity);
}

// The view points into the expert's own buffer, which the next call resets and may move; format()
// copies it for that reason.
std::string_view EngineHarness::output() const {
  return state_ && state_->output ? std::string_view(state_->output, state_->outputLength) : std::string_view();
}

EngineRun EngineHarness::format(const std::string& source, const std::string& defineList,
                                std::int32_t outputCapacity, std::int32_t inputCapacity) {
  EngineRun run;
  run.result = call(source, defineList, outputCapacity, inputCapacity);
  if (state_) {
    run.output.assign(output());
    run.calls.assign(state_->calls, state_->callCount);
    // chunkCount keeps rising after the length arrays are full, so the loop also stops at their
    // size, 65536.
    for (std::size_t i = 0; i < state_->chunkCount && i < 65536; ++i) {
      run.chunkLengths.push_back(state_->chunkLengths[i]);
      run.chunkSourceBytes.push_back(state_->chunkSourceBytes[i]);
    }
    run.chunksZeroTerminated = state_->chunksZeroTerminated;
  }
  return run;
}

EngineRun EngineHarness::formatRefusing(const std::string& source) {
  refuse_ = true;
  EngineRun run = format(source);
  refuse_ = false;
  return run;
}

}  // namespace testing_support
