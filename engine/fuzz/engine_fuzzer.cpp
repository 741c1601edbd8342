// libFuzzer target for the engine, driven as the IDE expert drives it: the
// real ravarade.so loaded beside the test expert module, one RuzuzizoDiveru
// call a run, the settings read from the registry. The first byte of an input
// chooses the profile (the defaults or a column of profiles.txt), the rest is
// the source. Fails on a token change, on output that a second run changes
// or refuses, and (through the sanitizers) on any crash or memory fault.
//
// With ENGINE_FUZZ_REPLAY naming a folder, every input is formatted under
// every profile instead, and each failure is reported and written to that
// folder as an input that shows it again, without stopping
// (scripts/fuzz-engine --replay).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/fuzz/profiles.h"
#include "engine/fuzz/token_check.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "settings/store.h"
#include "tests/test_expert/engine_harness.h"

namespace {

// The symbols the expert of idehost (IDE version 2) passes.
constexpr const char* kDefines = "WIN32,VER90";

std::vector<fuzzcheck::Profile> gProfiles;
std::unique_ptr<testing_support::EngineHarness> gEngine;
std::vector<std::string> gBoxes;
std::size_t gCurrent = SIZE_MAX;
std::string gSandbox;
const char* gReplay = nullptr;  // the folder for the failures of a replay
std::set<std::size_t> gReplayed;  // the sources a replay has formatted already

std::string ProfileKey(const std::string& name) { return "fuzz " + name; }

// The registry and temp folder of this process, kept apart from the user's
// and from other fuzzing processes.
void MakeSandbox() {
  std::string base = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") :
                      std::filesystem::temp_directory_path().string()) + "/engine-fuzz-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  gSandbox = buf.data();
  std::filesystem::create_directories(gSandbox + "/tmp");
  ::setenv("XDG_CONFIG_HOME", gSandbox.c_str(), 1);
  ::setenv("TMPDIR", (gSandbox + "/tmp/").c_str(), 1);
  platform::registry::reopen();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gSandbox, ec);
  });
}

void WriteProfiles() {
  using namespace settings::store;
  for (const auto& p : gProfiles) {
    auto key = platform::registry::Key::create(kHive, std::string(kRoot) + "\\" + profileSection(ProfileKey(p.name)));
    if (!key) std::abort();
    for (const auto& [path, value] : p.values)
      if (!key->setSubkeyDefault(path, value)) std::abort();
  }
}

void UseProfile(std::size_t index) {
  if (index == gCurrent) return;
  auto root = platform::registry::Key::create(settings::store::kHive, settings::store::kRoot);
  if (!root || !root->setSubkeyDefault(settings::store::kLastUserPath, ProfileKey(gProfiles[index].name)))
    std::abort();
  gCurrent = index;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

struct Failure {
  std::string what;
  std::string first, second;  // the output of each run, where it matters
};

// Formats the source under one profile, and again the output.
std::optional<Failure> Check(std::size_t profile, const std::string& source) {
  UseProfile(profile);
  gBoxes.clear();
  auto first = gEngine->format(source, kDefines);
  if (first.result != 0) return std::nullopt;  // refused: the engine gave nothing back
  if (auto change = fuzzcheck::TokenChange(source, first.output, kDefines, true); !change.empty())
    return Failure{"token change: " + change, first.output, ""};
  auto second = gEngine->format(first.output, kDefines);
  if (second.result != 0) return Failure{"the second run refuses the output", first.output, ""};
  if (second.output != first.output) return Failure{"the second run changes the output", first.output, second.output};
  return std::nullopt;
}

void Report(const Failure& f, std::size_t profile, const std::string& source) {
  std::fprintf(stderr, "\n==engine-fuzz== %s\nprofile: %s\ninput:  %s\nrun 1:  %s\nrun 2:  %s\n", f.what.c_str(),
               gProfiles[profile].name.c_str(), Quoted(source).c_str(), Quoted(f.first).c_str(),
               Quoted(f.second).c_str());
  for (const auto& box : gBoxes) std::fprintf(stderr, "box:    %s\n", Quoted(box).c_str());
}

// A replay's failure as an input that shows it again under the same tables.
void WriteFinding(std::size_t profile, const std::string& source) {
  std::string name = std::string(gReplay) + "/replay-" + gProfiles[profile].name + "-" +
                     std::to_string(std::hash<std::string>{}(source) % 1000000007u);
  std::ofstream out(name, std::ios::binary);
  out << static_cast<char>(profile) << source;
  std::fprintf(stderr, "finding: %s\n", name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Another table can stand in, to look past a fault that one profile shows.
  const char* table = std::getenv("ENGINE_FUZZ_PROFILES");
  if (!table) table = QM_FUZZ_PROFILES;
  gProfiles = fuzzcheck::ReadProfiles(table);
  // The first byte of an input must be able to name every profile.
  if (gProfiles.size() > 256) {
    std::fprintf(stderr, "%s: %zu profiles, more than an input's first byte can choose\n", table, gProfiles.size());
    std::exit(1);
  }
  gReplay = std::getenv("ENGINE_FUZZ_REPLAY");
  // profiles.txt moves every option; a table of random ones need not.
  const bool everyOption = std::string(table) == QM_FUZZ_PROFILES;
  if (auto faults = fuzzcheck::CheckProfiles(gProfiles, everyOption); !faults.empty()) {
    for (const auto& f : faults) std::fprintf(stderr, "%s: %s\n", table, f.c_str());
    std::exit(1);
  }
  MakeSandbox();
  WriteProfiles();
  platform::setMessageBoxSink([](const platform::MessageBoxCall& call) {
    gBoxes.push_back(call.text);
    return static_cast<int>(platform::IDOK);
  });
  gEngine = std::make_unique<testing_support::EngineHarness>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!gReplay) {
    std::size_t profile = data[0] % gProfiles.size();
    if (auto failure = Check(profile, source)) {
      Report(*failure, profile, source);
      std::abort();
    }
    return 0;
  }
  // The seeds hold each source once a profile: format it once.
  if (!gReplayed.insert(std::hash<std::string>{}(source)).second) return 0;
  for (std::size_t profile = 0; profile < gProfiles.size(); ++profile)
    if (auto failure = Check(profile, source)) {
      Report(*failure, profile, source);
      WriteFinding(profile, source);
    }
  return 0;
}
