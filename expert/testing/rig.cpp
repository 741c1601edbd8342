/*
 * Runs a built expert library inside a simulated IDE for a test and checks afterwards that it left
 * nothing behind. start comes first: it lays out the install folder, creates the host and loads
 * the expert, and the click, file and menu helpers then work through that host. engineLog and
 * options instead read what lies outside it, the stub engine's log and the stored settings.
 */
#include "expert/testing/rig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ide/shortcut.h"
#include "platform/modules.h"
#include "settings/store.h"

namespace fs = std::filesystem;

namespace expert_testing {

std::string expertPath(int build) { return std::string(QM_BIN_DIR) + "/d" + std::to_string(build) + "/quillomate.so"; }

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the detour over unsigned char
  // for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void ExpertRig::start(const RigConfig& c) {
  config = c;
  if (config.ideVersion == 0) config.ideVersion = config.build;
  if (config.engine == Engine::Real) {
    // A bin folder of build/out/bin gives build/out, the same layout as the sandbox folder below
    // with its own bin inside.
    installDir = fs::path(QM_BIN_DIR).parent_path().string();
  } else {
    installDir = sandbox.root() + "/ide";
    fs::create_directories(installDir + "/bin");
    std::string engine = installDir + "/bin/ravarade.so";
    switch (config.engine) {
      case Engine::Stub: fs::copy_file(QM_STUB_ENGINE, engine, fs::copy_options::overwrite_existing); break;
      case Engine::StubWithoutEntry: fs::copy_file(QM_STUB_ENGINE_NO_ENTRY, engine, fs::copy_options::overwrite_existing); break;
      case Engine::RealCopy:
        fs::copy_file(std::string(QM_BIN_DIR) + "/ravarade.so", engine, fs::copy_options::overwrite_existing);
        break;
      case Engine::NotALibrary: testing_support::writeFile(engine, "not a library"); break;
      default: break;
    }
  }
  fs::create_directories(sandbox.root() + "/src");
  std::optional<std::string> root = config.rootDir ? *config.rootDir : std::optional(installDir);
  host = std::make_unique<idehost::Host>(idehost::HostConfig{config.ideVersion, config.baseKey, root});
  host->loadExpert(expertPath(config.build), config.entry);
}

void ExpertRig::TearDown() {
  if (!host) return;
  // Unloading comes before the counts, as references the expert holds while loaded would show up
  // as leaks.
  host->unloadExpert();
  EXPECT_EQ(idehost::liveObjects(), 0) << "IDE objects the expert did not release";
  EXPECT_EQ(host->notifierCount(), 0u);
  EXPECT_EQ(host->toolServicesRefCount(), 1);
  EXPECT_FALSE(platform::modules::findLoaded("Quillomate"));
  std::vector<std::string> names, original;
  for (const auto& line : host->editMenu()) names.push_back(line.name);
  // A fresh menu of the same IDE version is the yardstick, so a leftover item, a missing one or a
  // changed order fails.
  auto ideMenu = idehost::makeMainMenu(config.ideVersion);
  for (const auto& item : ideMenu->find("EditMenu")->items) original.push_back(item->name);
  EXPECT_EQ(names, original) << "the Edit menu is not as the IDE made it";
  host.reset();
}

std::shared_ptr<idehost::Buffer> ExpertRig::open(const std::string& name, const std::string& bytes, unsigned mode) {
  std::string p = path(name);
  fs::create_directories(fs::path(p).parent_path());
  // The bytes go in before the mode is set, because a read-only mode such as 0444 could already
  // block writing them.
  testing_support::writeFile(p, bytes);
  ::chmod(p.c_str(), mode);
  EXPECT_TRUE(host->openFile(p));
  return host->buffer(p);
}

void ExpertRig::ravarade() { EXPECT_TRUE(host->clickEditItem("Ravarade")); }

std::map<std::string, std::string> ExpertRig::engineLog() const {
  std::map<std::string, std::string> values;
  std::string text = testing_support::readFile(sandbox.tempDir() + "stub-engine.log");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // For a last line without a newline, end is npos and the oversized count makes substr take the
    // rest.
    std::string line = text.substr(at, end - at);
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return values;
}

platform::registry::Key ExpertRig::options() const {
  return *platform::registry::Key::create(settings::store::kHive,
                                          std::string(settings::store::kRoot) + "\\" +
                                              std::string(settings::store::kOptions));
}

std::vector<std::string> ExpertRig::expertItems() const {
  std::vector<std::string> out;
  // The separators carry the EditQumo prefix too and are listed; the Ravarade item does not and
  // needs its own test.
  for (const auto& line : host->editMenu())
    if (line.name.rfind("EditQumo", 0) == 0 || line.name == "EditRavaradeItem")
      out.push_back(line.caption + "|" + line.name + "|" + ide::ShortCutToText(line.shortCut));
  return out;
}

}  // namespace expert_testing
