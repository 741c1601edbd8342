// The product's own set-up step: records where the options program is
// installed (OptionsPath in the settings store), so that the expert's
// Options, Bug and Enhancement items can start it. Run from the folder the
// deliverables were built or installed in.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/quoted_name.h"
#include "platform/registry.h"
#include "settings/store.h"

namespace {

const char* const kUsage =
    "usage: install-settings [--help]\n"
    "Records the options program beside this one (OptionsPath in the settings\n"
    "store) so that the expert's Options, bug-report and enhancement items can\n"
    "start it.\n";

}  // namespace

int main(int argc, char** argv) {
  // --help before a -- shows the usage, whatever else is given; any other
  // argument but a first -- is refused. Neither touches the store.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  const bool optionsEnded = argc > 1 && std::strcmp(argv[1], "--") == 0;
  if (const int at = optionsEnded ? 2 : 1; at < argc) {
    const std::string arg = platform::quotedName(argv[at]);
    if (!optionsEnded && argv[at][0] == '-' && argv[at][1] != '\0')
      std::fprintf(stderr, "install-settings: unknown option %s\n", arg.c_str());
    else
      std::fprintf(stderr, "install-settings: takes no arguments, not %s\n", arg.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "install-settings: cannot tell where it is installed\n");
    return 1;
  }
  self[n] = '\0';
  std::string path(self);
  path = path.substr(0, path.rfind('/') + 1) + "options";

  namespace store = settings::store;
  auto key = platform::registry::Key::create(store::kHive, std::string(store::kRoot) + "\\" + std::string(store::kOptions));
  if (!key || !key->setString(store::ide::kOptionsPath, path)) {
    std::string why = platform::registry::openError();
    if (why.empty()) why = platform::registry::lastError();
    std::fprintf(stderr, "install-settings: cannot write the settings store: %s\n", why.c_str());
    return 1;
  }
  std::printf("OptionsPath = %s\n", path.c_str());
  return 0;
}
