// Speed of the lexical layer over a large generated source: the scanner
// alone, and the tokenizer delivering (and the caller destroying) tokens.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/string_list.h"
#include "engine/lexer/scanner.h"
#include "engine/lexer/tokenizer.h"

namespace {

// Repeats one routine, with the counter n written into its names and numbers, until the text holds
// at least the requested bytes. Only whole routines are appended, so the result may run past bytes
// by less than one routine.
std::string MakeSource(std::size_t bytes) {
  static const char* const kRoutine =
      "procedure TForm%d.Button%dClick(Sender: TObject);\r\n"
      "var\r\n"
      "  I, Count: Integer;\r\n"
      "  S: string;\r\n"
      "begin\r\n"
      "  { count the items that are visible }\r\n"
      "  Count := 0;\r\n"
      "  for I := 0 to ListBox%d.Items.Count - 1 do\r\n"
      "    if ListBox%d.Selected[I] and (I mod 2 = 0) then\r\n"
      "    begin\r\n"
      "      S := S + IntToStr(I) + ', ' + #13#10; // keep the order\r\n"
      "      Inc(Count, $%X);\r\n"
      "    end\r\n"
      "    else\r\n"
      "      Total := Total * 1.5e-3 + Values[I..%d];\r\n"
      "  (* report *) ShowMessage('Selected: ''' + IntToStr(Count) + '''');\r\n"
      "end;\r\n\r\n";
  std::string source;
  // The last routine is added while the size is still below bytes, and it is shorter than 1024, so
  // the string never reallocates.
  source.reserve(bytes + 1024);
  char piece[1024];
  for (int n = 0; source.size() < bytes; ++n) {
    // The six conversions in kRoutine need six arguments. snprintf returns the full length even
    // when it cuts the text, so a routine must expand to fewer than 1024 characters.
    int len = std::snprintf(piece, sizeof piece, kRoutine, n, n, n, n, n, n);
    source.append(piece, static_cast<std::size_t>(len));
  }
  return source;
}

const std::string& Source() {
  static const std::string source = MakeSource(8 << 20);
  return source;
}

void BM_Scanner(benchmark::State& state) {
  std::string buffer = Source();
  std::size_t tokens = 0;
  for (auto _ : state) {
    char* position = buffer.data();
    char* end = position + buffer.size();
    engine::ScanResult r;
    while (engine::ScanNext(position, end, r)) {
      benchmark::DoNotOptimize(r);
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
  // The count runs over all iterations; kIsRate divides it by the elapsed time, giving tokens per
  // second.
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Scanner)->Unit(benchmark::kMillisecond);

std::int32_t ProvideSource(char* buffer, std::int32_t capacity) {
  // Keeps one byte of capacity free and no read position: a further call copies from the start
  // again.
  auto count =
      static_cast<std::int32_t>(std::min<std::size_t>(Source().size(), static_cast<std::size_t>(capacity - 1)));
  std::memcpy(buffer, Source().data(), static_cast<std::size_t>(count));
  return count;
}

// Scanning plus one allocation per token, as the engine uses it.
void BM_TokenizerGetToken(benchmark::State& state) {
  engine::gCallbacks.requestData = ProvideSource;
  engine::StringList defines{engine::StringList::Empty{}};
  engine::gDefines = &defines;
  for (auto _ : state) {
    state.PauseTiming();
    // One more than the source size, because ProvideSource fills at most capacity - 1 bytes.
    // Construction is untimed; destruction at the end of the loop body is timed.
    engine::Tokenizer tokenizer(static_cast<std::int32_t>(Source().size() + 1));
    state.ResumeTiming();
    while (engine::Token* t = tokenizer.GetToken()) engine::DestroyNode(t);
  }
  // The list is local, so the global pointer must not outlive this function.
  engine::gDefines = nullptr;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Source().size()));
}
BENCHMARK(BM_TokenizerGetToken)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
