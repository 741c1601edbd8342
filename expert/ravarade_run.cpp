#include <algorithm>
#include <cstdint>

#include "expert/application.h"
#include "expert/build.h"
#include "expert/ide_utils.h"
#include "expert/workhorse.h"
#include "platform/modules.h"

namespace expert {
namespace {

using EngineEntry = std::int16_t (*)(std::int32_t inputCapacity, std::int32_t outputCapacity);

constexpr std::int32_t kEngineOutputSize = 32000;
constexpr int kReadPiece = 32000;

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
  InputCopy.clear();
  InputComplete = false;
  RunBroken = false;
  std::int16_t result = entry(EngineBufferSize(Editor.get()), kEngineOutputSize);
  if ((result & 0xFFFF) == 0 && DataWritten && InputComplete && !RunBroken) PutText();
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
  InputCopy.append(buffer, static_cast<std::size_t>(placed));
  // Only a text read to its end may be replaced by what the engine makes of it.
  char probe;
  InputComplete = reader->GetText(placed, &probe, 1) == 0;
  return placed;
}

bool TQuillomateExpert::CollectChunk(const char* buffer, std::int32_t length) {
  if (length > 0 && buffer) OutputStream.append(buffer, static_cast<std::size_t>(length));
  DataWritten = true;
  return true;
}

void TQuillomateExpert::PutText() {
  if (!Editor) {
    ShowMessage("Call to PutText without call to beautify?");
    return;
  }
  ide::Ref<ide::Writer> writer(build::kUndoSetting && UndoAfterRavarade ? Editor->CreateUndoableWriter()
                                                                        : Editor->CreateWriter());
  if (!writer) return;
  int start = writer->Position();
  writer->CopyTo(0);
  // The whole old text goes; the formatted text takes its place.
  writer->DeleteTo(static_cast<int>(InputCopy.size()));
  for (std::size_t at = 0; at < OutputStream.size();) {
    int piece = static_cast<int>(std::min<std::size_t>(build::kInsertPiece, OutputStream.size() - at));
    writer->Insert(OutputStream.data() + at, piece);
    at += static_cast<std::size_t>(piece);
  }
  writer->CopyTo(start);
}

}  // namespace expert
