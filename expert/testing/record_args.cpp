// Stands in for the options program in tests: writes its arguments, each
// followed by a zero byte, to the file that QM_RECORD_ARGS names.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("QM_RECORD_ARGS");
  if (!target) return 2;
  std::string part = std::string(target) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, f);
  if (std::fclose(f) != 0) return 1;
  // Appears whole or not at all.
  return std::rename(part.c_str(), target) == 0 ? 0 : 1;
}
