// A stand-in for the formatting engine, for tests of the expert. It binds the
// expert's callbacks as the engine does, accepts any define list, and hands
// the text back upper-cased in chunks of at most outputCapacity - 1 bytes. It
// notes what it was given in $TMPDIR/stub-engine.log. A text that begins with
// "FAIL" hands one chunk over and then fails as the engine does on a parse
// error.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/modules.h"
#include "platform/temp_folder.h"

#ifndef STUB_WITHOUT_ENTRY

using RequestDataProc = std::int32_t (*)(char*, std::int32_t);
using RequestDefineListProc = std::int32_t (*)(char*, std::int32_t);
using WriteDataProc = bool (*)(char*, std::int32_t, std::int32_t);

extern "C" __attribute__((visibility("default"))) std::int16_t RuzuzizoDiveru(std::int32_t inputCapacity,
                                                                            std::int32_t outputCapacity) {
  auto expert = platform::modules::findLoaded("Quillomate");
  auto requestData = reinterpret_cast<RequestDataProc>(platform::modules::findExport(expert, "RequestData"));
  auto writeData = reinterpret_cast<WriteDataProc>(platform::modules::findExport(expert, "WriteData"));
  auto requestDefineList =
      reinterpret_cast<RequestDefineListProc>(platform::modules::findExport(expert, "RequestDefineList"));
  if (!requestData || !writeData || !requestDefineList) return 1;

  std::vector<char> input(static_cast<std::size_t>(inputCapacity));
  std::int32_t read = requestData(input.data(), inputCapacity);
  char defines[1024];
  std::memset(defines, 'x', sizeof defines);
  requestDefineList(defines, sizeof defines);

  std::string text(input.data(), static_cast<std::size_t>(read));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<char> output(static_cast<std::size_t>(outputCapacity));
  std::size_t piece = static_cast<std::size_t>(outputCapacity) - 1;
  int chunks = 0;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::size_t n = std::min(piece, text.size() - at);
    std::memcpy(output.data(), text.data() + at, n);
    output[n] = '\0';
    writeData(output.data(), static_cast<std::int32_t>(n), static_cast<std::int32_t>(n));
    ++chunks;
    if (text.rfind("FAIL", 0) == 0) break;
  }

  if (std::FILE* log = std::fopen((platform::tempPath() + "stub-engine.log").c_str(), "w")) {
    std::fprintf(log, "capacity=%d\nread=%d\ndefines=%.*s\nchunks=%d\n", inputCapacity, read,
                 static_cast<int>(strnlen(defines, sizeof defines)), defines, chunks);
    std::fclose(log);
  }
  if (text.rfind("FAIL", 0) == 0) {
    platform::messageBox(nullptr, "LINE:1, stub failure", "Ravarade.dll ERROR", platform::MB_TASKMODAL);
    return 1;
  }
  return 0;
}

#else

extern "C" __attribute__((visibility("default"))) int RuzuzizoDiveruMissing() { return 0; }

#endif
