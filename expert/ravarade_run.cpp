#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "expert/application.h"
#include "expert/build.h"
#include "expert/ide_utils.h"
#include "expert/workhorse.h"
#include "platform/global_memory.h"
#include "platform/modules.h"
#include "platform/registry.h"

namespace expert {
namespace {

using EngineEntry = std::int16_t (*)(std::int32_t inputCapacity, std::int32_t outputCapacity);

constexpr std::int32_t kEngineOutputSize = 32000;
constexpr int kReadPiece = 32000;
// The smallest block of formatted text.
constexpr std::size_t kOutputBlock = 64u << 10;

// Runs a cleanup when the scope ends, also when an exception passes.
template <class F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

void TQuillomateExpert::RavaradeClick() {
  if constexpr (build::kShortCutRepair) ApplyShortCutsOnce();
  DataWritten = false;
  // The file that is formatted is the one whose write protection counts.
  std::string file = CurrentModuleName(gToolServices);
  if (IsReadOnly(file)) {
    ShowMessage("Error - File is Read Only!");
    return;
  }
  Module.reset(file.empty() ? nullptr : gToolServices->GetModuleInterface(file));
  Finally releaseModule{[this] { Module.reset(); }};
  if (!Module) return;

  platform::modules::Handle engine = platform::modules::load(DllPath);
  if (!engine) {
    ShowMessage("Error Loading " + DllPath);
    return;
  }
  Finally freeEngine{[engine] { platform::modules::release(engine); }};

  Editor.reset(Module->GetEditorInterface());
  Finally releaseEditor{[this] { Editor.reset(); }};
  if (!Editor) return;

  auto entry = reinterpret_cast<EngineEntry>(platform::modules::findExport(engine, "RuzuzizoDiveru"));
  if (!entry) {
    ShowMessage("Error Finding ProcAddress");
    return;
  }
  OutputStream.clear();
  InputCopySize = 0;
  InputComplete = false;
  RunBroken = false;
  RunBrokenWhy.clear();
  std::int16_t result;
  {
    // The engine reads a few hundred settings: one read transaction for all.
    platform::registry::ReadTransaction settingsRead;
    result = entry(EngineBufferSize(Editor.get()), kEngineOutputSize);
  }
  if ((result & 0xFFFF) == 0 && DataWritten && InputComplete && !RunBroken) PutText();
  OutputStream.clear();
  // The engine's own box says only that the host failed it.
  if (RunBroken) ShowMessage(RunBrokenWhy + ". The editor text is left as it was.");
}

std::int32_t TQuillomateExpert::GetText(char* buffer, std::int32_t capacity) {
  if (!Editor) {
    ShowMessage("Call to GetText without call to beautify?");
    return 0;
  }
  ide::Ref<ide::Reader> reader(Editor->CreateReader());
  if (!reader || !buffer) return 0;
  // Room for the engine's terminating zero stays free.
  const std::int32_t limit = capacity > 0 ? capacity - 1 : 0;
  std::int32_t placed = 0;
  while (placed < limit) {
    int ask = std::min(kReadPiece, limit - placed);
    int got = std::clamp(reader->GetText(placed, buffer + placed, ask), 0, ask);
    placed += got;
    if (got < ask) break;
  }
  InputCopySize += static_cast<std::size_t>(placed);
  // Only a text read to its end may be replaced by what the engine makes of it.
  char probe;
  InputComplete = reader->GetText(placed, &probe, 1) == 0;
  return placed;
}

bool TQuillomateExpert::CollectChunk(const char* buffer, std::int32_t length) {
  if (length > 0 && buffer) {
    auto n = static_cast<std::size_t>(length);
    if (OutputStream.empty() || OutputStream.back().capacity() - OutputStream.back().size() < n) {
      // Room for the source with a quarter more: most texts fit one block.
      OutputStream.emplace_back();
      OutputStream.back().reserve(std::max({n, kOutputBlock, InputCopySize + InputCopySize / 4}));
      platform::memory::adviseHugePages(OutputStream.back().data(), OutputStream.back().capacity());
    }
    OutputStream.back().append(buffer, n);
  }
  DataWritten = true;
  return true;
}

void TQuillomateExpert::PutText() {
  if (!Editor) {
    ShowMessage("Call to PutText without call to beautify?");
    return;
  }
  std::string failed;
  try {
    // A writer released while an exception passes, or after a step of it
    // failed, changes nothing: a failure at any step leaves the old text.
    ide::Ref<ide::Writer> writer(build::kUndoSetting && UndoAfterRavarade ? Editor->CreateUndoableWriter()
                                                                          : Editor->CreateWriter());
    if (!writer) return;
    auto done = [](bool taken) {
      if (!taken) throw std::runtime_error("the editor refused it");
    };
    int start = writer->Position();
    done(writer->CopyTo(0));
    // The whole old text goes; the formatted text takes its place.
    done(writer->DeleteTo(static_cast<int>(InputCopySize)));
    for (std::string& block : OutputStream) {
      for (std::size_t at = 0; at < block.size();) {
        int piece = static_cast<int>(std::min<std::size_t>(build::kInsertPiece, block.size() - at));
        done(writer->Insert(block.data() + at, piece));
        at += static_cast<std::size_t>(piece);
      }
      std::string().swap(block);
    }
    done(writer->CopyTo(start));
  } catch (...) {
    failed = WhyFailed();
  }
  if (failed.empty()) return;
  OutputStream.clear();
  ShowMessage("The formatted text could not be handed to the editor: " + failed + ". The editor text is left as it was.");
}

}  // namespace expert
