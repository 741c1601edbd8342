// Speed and memory of the whole engine call over a large generated program:
// a main block of nested compound statements and assignments, formatted by
// the real ravarade.so as the expert drives it. Beside it, the call over two
// sources whose brackets and closing words match nothing, which the engine
// refuses: under a limit of the address space the pass
// that sizes the engine's stack reads them first.
//
//   engine_bench --write-sample=FILE   writes the generated program and exits
//   engine_bench [benchmark flags]     runs the benchmark
//
// Besides the byte rate the benchmark reports the engine call's peak memory
// (the growth of the process's resident high-water mark during one call)
// per source byte.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "tests/test_expert/engine_harness.h"

namespace {

constexpr std::size_t kSourceBytes = 5u << 20;

// A main block whose statements are assignments and blocks nested up to
// eight deep, indented two blanks a level, with comments and blank lines.
std::string MakeProgram(std::size_t bytes) {
  static const char* const kStatements[] = {
      "Total := Total + Values[Index] * %d;",
      "Count := Count - 1;",
      "Form%d.Caption := 'Item ' + IntToStr(Index);",
      "Result := (Left + Right) div 2 - Offset%d;",
      "Items[Index].Visible := not Items[Index].Visible;",
      "Ratio := 1.5e-3 * Scale + Delta%d; { adjusted }",
      "UpdateView(Self, Index, %d);",
      "Name := Prefix + #13#10 + Suffix; // keep",
  };
  constexpr int kStatementCount = sizeof kStatements / sizeof kStatements[0];
  std::string s = "program Bench;\n\nbegin\n";
  s.reserve(bytes + 4096);
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int depth = 1;
  char line[256];
  auto indent = [&] { s.append(static_cast<std::size_t>(depth) * 2, ' '); };
  for (int n = 0; s.size() < bytes; ++n) {
    std::uint32_t pick = next(16);
    if (pick < 2 && depth < 8) {
      indent();
      s += "begin\n";
      ++depth;
    } else if (pick < 4 && depth > 1) {
      --depth;
      indent();
      s += "end;\n";
    } else if (pick == 4) {
      s += "\n";
    } else {
      indent();
      std::snprintf(line, sizeof line, kStatements[next(kStatementCount)], n % 100);
      s += line;
      s += '\n';
    }
  }
  while (depth > 1) {
    --depth;
    indent();
    s += "end;\n";
  }
  s += "end.\n";
  return s;
}

const std::string& Program() {
  static const std::string program = MakeProgram(kSourceBytes);
  return program;
}

std::int64_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  return -1;
}

// Gives freed memory back and lets the high-water mark start again from the
// current resident size, so the next call's growth shows.
void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_EngineCall(benchmark::State& state) {
  const std::string& program = Program();
  testing_support::EngineHarness engine;
  double peakPerByte = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    std::int64_t before = StatusKilobytes("VmRSS:");
    state.ResumeTiming();
    const std::int16_t result = engine.call(program);
    state.PauseTiming();
    std::int64_t peak = StatusKilobytes("VmHWM:");
    if (result != 0 || engine.output().empty()) state.SkipWithError("the engine call failed");
    peakPerByte = std::max(peakPerByte, static_cast<double>(peak - before) * 1024.0 / static_cast<double>(program.size()));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["peak_bytes_per_source_byte"] = peakPerByte;
  state.counters["source_bytes"] = static_cast<double>(program.size());
}
// Wall time: what the host waits for a call.
BENCHMARK(BM_EngineCall)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// x := followed by 400,000 [ and as many ), or 200,000 begin and as many
// until.
std::string Unbalanced(const std::string& before, const std::string& opening, const std::string& closing, int count) {
  std::string s = before;
  s.reserve(before.size() + (opening.size() + closing.size()) * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) s += opening;
  for (int i = 0; i < count; ++i) s += closing;
  return s;
}

void RefusedCall(benchmark::State& state, const std::string& source) {
  testing_support::EngineHarness engine;
  // The engine names the source's fault in a box each call.
  platform::MessageBoxSink previous = platform::setMessageBoxSink([](const platform::MessageBoxCall&) { return 1; });
  for (auto _ : state) {
    if (engine.call(source) == 0) state.SkipWithError("the engine formatted a source it should refuse");
  }
  platform::setMessageBoxSink(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.counters["source_bytes"] = static_cast<double>(source.size());
}

void BM_UnmatchedBrackets(benchmark::State& state) {
  static const std::string source = Unbalanced("program p;\nbegin\nx := ", "[", ")", 400000);
  RefusedCall(state, source);
}
BENCHMARK(BM_UnmatchedBrackets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnmatchedClosingWords(benchmark::State& state) {
  static const std::string source = Unbalanced("program p;\nbegin\n", "begin ", "until ", 200000);
  RefusedCall(state, source);
}
BENCHMARK(BM_UnmatchedClosingWords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* flag = "--write-sample=";
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
      std::ofstream(argv[i] + std::strlen(flag), std::ios::binary) << Program();
      return 0;
    }
  }
  // The engine reads its settings from the registry; keep the user's apart.
  std::string home = std::filesystem::temp_directory_path().string() + "/engine-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
