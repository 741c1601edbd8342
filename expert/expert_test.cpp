// The real expert builds, loaded into the IDE stand-in in this process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>

#include "expert/testing/rig.h"
#include "ide/host/editor.h"
#include "ide/shortcut.h"
#include "platform/main_thread.h"
#include "platform/modules.h"
#include "platform/version_info.h"
#include "settings/store.h"

namespace {

using expert_testing::Engine;
using expert_testing::ExpertRig;
using expert_testing::RigConfig;
using expert_testing::upper;
namespace names = settings::store::ide;

const std::string kMissing = "Quillomate DLL Missing.\r";
const std::string kReinstall = "\rReinstall Quillomate.";
const std::string kNoVersion =
    "Unable to determine Delphi Version (or invalid version) - Quillomate will not function.";

// Each entry reads caption|name|shortcut, in menu order. The size of the list also serves as the
// expected number of live host objects, one interface per item: 6 for builds 2 and 3, 7 for build
// 4.
std::vector<std::string> defaultItems(int build) {
  std::vector<std::string> items = {"-|EditQumoTopItem|",
                                    "Ravarade|EditRavaradeItem|Ctrl+Alt+B",
                                    "Quillomate Options...|EditQumoOptions|Ctrl+Alt+O",
                                    "Quillomate Bug...|EditQumoBugItem|Ctrl+Alt+G",
                                    "Quillomate Enhancement...|EditQumoEnhItem|Ctrl+Alt+E"};
  if (build == 4) items.push_back("Quillomate - D4 ShortCuts Fix|EditQumoD4FixItem|");
  items.push_back("-|EditQumoBotItem|");
  return items;
}

// ---------------------------------------------------------------- menu items

class MenuTest : public ExpertRig, public ::testing::WithParamInterface<int> {};

TEST_P(MenuTest, ItemsFollowTheBuildsAnchorWithDefaultShortCuts) {
  int build = GetParam();
  start({build});
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(expertItems(), defaultItems(build));
  auto menu = host->editMenu();
  std::string anchor = build == 2 ? "N5" : "EditTabOrderItem";
  auto at = std::find_if(menu.begin(), menu.end(), [&](const auto& l) { return l.name == anchor; });
  // Stops the test when the anchor is absent, because at + 1 would then point past the end of the
  // menu.
  ASSERT_NE(at, menu.end());
  EXPECT_EQ((at + 1)->name, "EditQumoTopItem");

  auto ravarade = host->findMenuItem("EditRavaradeItem");
  EXPECT_EQ(ravarade->hint, "Quillomate for Delphi - Ravarade Current Source");
  EXPECT_EQ(ravarade->flags, 6u);
  EXPECT_EQ(ravarade->helpContext, 0);
  EXPECT_EQ(host->findMenuItem("EditQumoOptions")->hint, "Customize the look of Quillomate Output");
  EXPECT_EQ(host->findMenuItem("EditQumoBugItem")->hint, "Report a Quillomate Bug to MRV");
  EXPECT_EQ(host->findMenuItem("EditQumoEnhItem")->hint, "Request an enhancement to Quillomate from MRV");
  EXPECT_EQ(host->expert()->GetName(), "Quillomate");
  EXPECT_EQ(host->expert()->GetStyle(), 3);
  EXPECT_EQ(host->expert()->GetIDString(), "Morvane.Quillomate");
  EXPECT_EQ(host->notifierCount(), 1u);
  // The expert keeps its item interfaces and nothing else between runs.
  EXPECT_EQ(idehost::liveObjects(), static_cast<int>(defaultItems(build).size()));
}

TEST_P(MenuTest, ShortCutsComeFromTheIdeOptions) {
  auto key = options();
  // Stored before start, because loading the expert reads them. A readable text comes back with
  // its modifiers in a fixed order, Ctrl+Shift+F as Shift+Ctrl+F; one that names no key leaves the
  // item without a shortcut, not with its default; the enhancement item, with nothing stored,
  // keeps Ctrl+Alt+E.
  key.setString(names::kRavaradeShortCut, "Ctrl+Shift+F");
  key.setString(names::kOptionsShortCut, "Ctrl+Alt+Nothing");
  key.setString(names::kBugShortCut, "F9");
  start({GetParam()});
  auto items = expertItems();
  EXPECT_EQ(items[1], "Ravarade|EditRavaradeItem|Shift+Ctrl+F");
  EXPECT_EQ(items[2], "Quillomate Options...|EditQumoOptions|");
  EXPECT_EQ(items[3], "Quillomate Bug...|EditQumoBugItem|F9");
  EXPECT_EQ(items[4], "Quillomate Enhancement...|EditQumoEnhItem|Ctrl+Alt+E");
}

TEST_P(MenuTest, TheShortCutRunsRavarade) {
  start({GetParam()});
  auto buffer = open("u.pas", "unit u;");
  EXPECT_TRUE(host->pressShortCut(ide::TextToShortCut("Ctrl+Alt+B")));
  EXPECT_EQ(buffer->text(), "UNIT U;");
}

INSTANTIATE_TEST_SUITE_P(Builds, MenuTest, ::testing::Values(2, 3, 4));

// ------------------------------------------------------- failures at load

struct LoadCase {
  const char* name;
  // rootDir is an optional inside an optional. An empty outer one leaves the rig's own folder in
  // place, an outer one holding an empty inner one means that there is no RootDir value, and "" is
  // a value that is present but empty.
  RigConfig config;
  // "{root}" stands for the installation folder.
  std::vector<std::string> boxes;
  bool items;
  std::map<std::string, std::string> versionInfo = {};
  // Stays true for each row of the table: an expert that refuses to work after showing its message
  // is still registered with the host.
  bool registered = true;
};

// Readable test names in ctest's list.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadFailureTest : public ExpertRig, public ::testing::WithParamInterface<LoadCase> {};

// Adds 262 characters to the base, by themselves more than the 260 of the Windows MAX_PATH. They
// are split in two because common Unix file systems refuse a single name longer than 255 bytes.
std::string longRoot(const std::string& base) { return base + "/" + std::string(200, 'a') + "/" + std::string(60, 'b'); }

TEST_P(LoadFailureTest, ShowsItsMessageAndInstallsNothing) {
  const LoadCase& c = GetParam();
  RigConfig config = c.config;
  // The long root depends on the sandbox, so the table holds a marker that is resolved here. The
  // stub engine is really copied into that folder, so the box about a missing engine comes from
  // the path's length and not from an absent file.
  if (config.rootDir && *config.rootDir == "{long}") {
    std::string root = longRoot(sandbox.root());
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::copy_file(QM_STUB_ENGINE, root + "/bin/ravarade.so");
    config.rootDir = root;
  }
  std::string program = platform::version_info::programPath();
  platform::version_info::Blocks blocks;
  // The two numbers, written as eight hex digits, name the string table: 0x0409 and 0x04E4 give
  // 040904E4. The keys on the next line have to use the same digits to belong to this translation.
  if (!c.versionInfo.empty()) blocks["\\VarFileInfo\\Translation"] = platform::version_info::translation(0x0409, 0x04E4);
  for (const auto& [name, value] : c.versionInfo) blocks["\\StringFileInfo\\040904E4\\" + name] = value;
  platform::version_info::declare(program, blocks);
  start(config);
  // The declaration is for this process's own program, so it is emptied once the expert has
  // loaded; otherwise it would outlast the case.
  platform::version_info::declare(program, {});

  std::vector<std::string> expected;
  for (std::string text : c.boxes) {
    for (auto at = text.find("{root}"); at != std::string::npos; at = text.find("{root}"))
      text.replace(at, 6, installDir);
    if (config.rootDir && *config.rootDir && text.find("{long}") != std::string::npos)
      text.replace(text.find("{long}"), 6, **config.rootDir);
    expected.push_back(text);
  }
  EXPECT_EQ(boxes.texts(), expected);
  for (const auto& box : boxes.boxes()) EXPECT_EQ(box.title, host->title());
  EXPECT_EQ(expertItems().size(), c.items ? defaultItems(config.build).size() : 0u);
  EXPECT_EQ(host->notifierCount(), c.items ? 1u : 0u);
  EXPECT_EQ(host->expert() != nullptr, c.registered);
}

const LoadCase kLoadCases[] = {
    {"EngineFileMissing", {2, 0, Engine::None}, {kMissing + "{root}\\bin\\RAVARADE.DLL" + kReinstall}, false},
    {"RootDirMissing", {2, 0, Engine::Stub, std::optional<std::string>()},
     {kMissing + "\\bin\\RAVARADE.DLL" + kReinstall}, false},
    {"RootDirEmpty", {3, 0, Engine::Stub, std::optional<std::string>("")},
     {kMissing + "\\bin\\RAVARADE.DLL" + kReinstall}, false},
    {"RootDirRelative", {2, 0, Engine::Stub, std::optional<std::string>("build/out")},
     {kMissing + "build/out\\bin\\RAVARADE.DLL" + kReinstall}, false},
    {"EnginePathTooLong", {2, 0, Engine::Stub, std::optional<std::string>("{long}")},
     {kMissing + "{long}\\bin\\RAVARADE.DLL" + kReinstall}, false},
    {"Build4InIde3", {4, 3}, {"This version of Quillomate is for Delphi 4."}, false},
    {"Build3InIde4", {3, 4}, {"This version of Quillomate is for Delphi 3."}, false},
    {"Build2InIde3", {2, 3, Engine::Stub, {}, "INITEXPERT0016"}, {"This version of Quillomate is for Delphi 2."}, false},
    {"VersionNotFound", {2, 2, Engine::Stub, {}, "", "Software\\Idehost\\Delphi"}, {kNoVersion}, false},
    {"VersionOutOfRange", {4, 4, Engine::Stub, {}, "", "Software\\Idehost\\5.0"}, {kNoVersion}, false},
    {"VersionWithoutDecimalPoint", {4, 4, Engine::Stub, {}, "", "Software\\Idehost\\4,0"}, {kNoVersion}, false},
    {"VersionFromProductVersion", {4, 4, Engine::Stub, {}, "", "Software\\Idehost\\Delphi"}, {}, true,
     {{"ProductVersion", "4.0.5.104"}}},
    {"VersionFromFileVersion", {3, 3, Engine::Stub, {}, "", "Software\\Idehost\\Delphi"}, {}, true,
     {{"ProductVersion", "x.0"}, {"FileVersion", "3.1.0.0"}}},
    {"FractionalVersion", {4, 4, Engine::Stub, {}, "", "Software\\Idehost\\4.5"}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailureTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// OptionsPath is stored as a number where the expert reads a text. Unlike the rows of the table
// above, this failure leaves the host without a registered expert.
TEST_F(ExpertRig, ASettingOfTheWrongTypeEndsTheSetUpThroughTheIde) {
  options().setDword(names::kOptionsPath, 7);
  start({3});
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Invalid data type for 'OptionsPath'"});
  EXPECT_EQ(host->expert(), nullptr);
  EXPECT_TRUE(expertItems().empty());
}

// On an empty store: the host gives its key without storing it, and the
// expert creates neither its Options key nor the IDE's key.
TEST_F(ExpertRig, LoadingTheExpertWritesNothingToTheStore) {
  using platform::registry::Hive;
  using platform::registry::Key;
  const std::string ideKey = "Software\\Idehost\\Other\\2.0";
  start({2, 2, Engine::Stub, {}, "", ideKey});
  EXPECT_EQ(expertItems().size(), defaultItems(2).size());
  // Without the host's value the IDE's key is missing, and stays so.
  host->unloadExpert();
  platform::registry::clearOverlayValue(Hive::LocalMachine, ideKey, "RootDir");
  host->loadExpert(expert_testing::expertPath(2));
  EXPECT_EQ(boxes.texts().back(), kMissing + "\\bin\\RAVARADE.DLL" + kReinstall);
  // Software is the top part of the IDE's key path, so when it cannot be opened in either hive,
  // neither load has created a key below it.
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software"));
  EXPECT_FALSE(Key::open(Hive::CurrentUser, "Software"));
}

// ------------------------------------------------------ failures at a run

struct RunCase {
  const char* name;
  Engine engine;
  const char* file;
  std::string text;
  unsigned mode;
  // Opened before the file, with its mode.
  const char* companion = nullptr;
  unsigned companionMode = 0644;
  std::vector<std::string> boxes = {};
  // The buffer of this file ends up upper-cased; none: nothing changes.
  const char* formatted = nullptr;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunFailureTest : public ExpertRig, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunFailureTest, EndsAsTheTableSays) {
  const RunCase& c = GetParam();
  start({2, 0, c.engine});
  // Opened first, so that the case's own file is the last one opened and the run starts from it.
  if (c.companion) open(c.companion, "unit u; end.", c.companionMode);
  if (c.file) open(c.file, c.text, c.mode);
  std::map<std::string, std::string> before;
  for (const char* f : {c.file, c.companion})
    if (f) before[f] = host->buffer(path(f))->text();
  ravarade();
  std::vector<std::string> expected;
  for (std::string text : c.boxes) {
    if (auto at = text.find("{root}"); at != std::string::npos) text.replace(at, 6, installDir);
    expected.push_back(text);
  }
  EXPECT_EQ(boxes.texts(), expected);
  for (const auto& [f, text] : before) {
    // The null test comes first, because comparing a std::string with a null pointer is undefined.
    bool isFormatted = c.formatted && f == c.formatted;
    EXPECT_EQ(host->buffer(path(f))->text(), isFormatted ? upper(text) : text) << f;
  }
}

// A run started from a form works on its unit, so the unit's mode decides: u.dfm at 0644 with
// u.pas at 0444 is refused, while u.dfm at 0444 with u.pas at 0644 formats u.pas. The text that
// makes the stub fail has 40,004 bytes, more than one chunk holds, and the buffer still has to
// keep its old text.
const RunCase kRunCases[] = {
    {"EngineNotALibrary", Engine::NotALibrary, "u.pas", "unit u;", 0644, nullptr, 0,
     {"Error Loading {root}\\bin\\RAVARADE.DLL"}},
    {"EngineWithoutEntry", Engine::StubWithoutEntry, "u.pas", "unit u;", 0644, nullptr, 0,
     {"Error Finding ProcAddress"}},
    {"ReadOnlyFile", Engine::Stub, "u.pas", "unit u;", 0444, nullptr, 0, {"Error - File is Read Only!"}},
    {"FormOfAReadOnlyUnit", Engine::Stub, "u.dfm", "object", 0644, "u.pas", 0444, {"Error - File is Read Only!"}},
    {"ReadOnlyFormOfAWritableUnit", Engine::Stub, "u.dfm", "object", 0444, "u.pas", 0644, {}, "u.pas"},
    {"EngineFailsAfterAChunk", Engine::Stub, "u.pas", "fail" + std::string(40000, 'x'), 0644, nullptr, 0,
     {"LINE:1, stub failure"}},
    {"NoCurrentFile", Engine::Stub, nullptr, "", 0644},
    {"Success", Engine::Stub, "u.pas", "unit u;", 0644, nullptr, 0, {}, "u.pas"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunFailureTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ write-back

class WriteBackTest : public ExpertRig, public ::testing::WithParamInterface<int> {};

// The length of 18 is given because the text contains a zero byte, which would end a plain literal
// after 7 characters. The engine's count of 18 and the upper-cased tail show that neither reading
// nor writing stops there.
TEST_P(WriteBackTest, TheEditorHoldsExactlyTheFormattedText) {
  int build = GetParam();
  start({build});
  // Ends in lower-case letters: a kept old tail would show.
  std::string text("unit a;\0 b\r\nend.xy", 18);
  auto buffer = open("a.pas", text);
  ravarade();
  EXPECT_EQ(buffer->text(), upper(text));
  EXPECT_TRUE(boxes.boxes().empty());
  auto log = engineLog();
  EXPECT_EQ(log["read"], "18");
  EXPECT_EQ(log["defines"], build == 4 ? "WIN32,VER120" : build == 3 ? "WIN32,VER100" : "WIN32,VER90");
  // Editor, module, reader and writer are released after the run.
  EXPECT_EQ(idehost::liveObjects(), static_cast<int>(defaultItems(build).size()));
}

// The capacities fit (length + 10240) / 1024 + 1 blocks of 1024 bytes, in whole numbers: 3000
// gives 13240, which is 12 full blocks, and one more makes 13 * 1024 = 13312. The chunk counts fit
// pieces of at most 31,999 bytes: 32000 is one byte too long for a single piece, and 1500000 needs
// 47 because 46 pieces hold 1471954.
struct SizeCase {
  std::size_t length;
  const char* capacity;
  const char* chunks;
};

// The expected chunk counts are the same for the three builds, although only version 2 limits its
// inserts: they come from the engine's log, not from the editor.
TEST_P(WriteBackTest, TextsOfAnySizeAreReadAndWrittenWhole) {
  start({GetParam()});
  for (SizeCase c : {SizeCase{3000, "13312", "1"}, SizeCase{32000, "43008", "2"},
                     SizeCase{70000, "80896", "3"}, SizeCase{1500000, "1510400", "47"}}) {
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text += "abcdefghij\n"[i % 11];
    auto buffer = open("size" + std::to_string(c.length) + ".pas", text);
    ravarade();
    auto log = engineLog();
    EXPECT_EQ(log["capacity"], c.capacity) << c.length;
    EXPECT_EQ(log["read"], std::to_string(c.length));
    EXPECT_EQ(log["chunks"], c.chunks);
    // Compared inside EXPECT_TRUE so that a failure prints the length and not up to 1.5 million
    // characters twice.
    EXPECT_TRUE(buffer->text() == upper(text)) << c.length;
  }
}

// The log shows that the engine runs even for an empty editor, with a capacity of 10 + 1 blocks of
// 1024 bytes. It delivers no chunk, and the run adds no undo step.
TEST_P(WriteBackTest, AnEmptyEditorIsLeftAlone) {
  start({GetParam()});
  auto buffer = open("empty.pas", "");
  ravarade();
  auto log = engineLog();
  EXPECT_EQ(log["capacity"], "11264");
  EXPECT_EQ(log["read"], "0");
  EXPECT_EQ(log["chunks"], "0");
  EXPECT_EQ(buffer->text(), "");
  EXPECT_TRUE(buffer->undoSteps.empty());
  EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, WriteBackTest, ::testing::Values(2, 3, 4));

TEST_F(ExpertRig, EveryRunLoadsTheEngineFileAfresh) {
  start({2, 0, Engine::RealCopy});
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  auto buffer = open("p.pas", source);
  ravarade();
  std::string formatted = buffer->text();
  EXPECT_NE(formatted, source) << "the real engine formats";
  EXPECT_FALSE(platform::modules::findLoaded("Ravarade")) << "the engine stays mapped after it was freed";
  // Another engine in its place: the second run of this process runs it.
  std::string engine = installDir + "/bin/ravarade.so";
  // Copied beside the old file and then renamed over it: copy_file refuses a target that exists,
  // while rename replaces it in one step.
  std::filesystem::copy_file(QM_STUB_ENGINE, engine + ".new");
  std::filesystem::rename(engine + ".new", engine);
  ravarade();
  // The second run starts from what the first one wrote, hence the upper-cased formatted text and
  // not the upper-cased source.
  EXPECT_EQ(buffer->text(), upper(formatted));
  EXPECT_TRUE(boxes.boxes().empty());
}

// A missing setting counts as on for builds 3 and 4, and 0 turns undo off there. Build 2 cannot
// undo the write-back whatever the setting says, so both of its rows expect false.
struct UndoCase {
  int build;
  std::optional<std::uint32_t> setting;
  bool undoable;
};

void PrintTo(const UndoCase& c, std::ostream* os) {
  *os << "build " << c.build << ", UndoAfterRavarade " << (c.setting ? std::to_string(*c.setting) : "missing");
}

class UndoTest : public ExpertRig, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoTest, TheWriteBackIsOneUndoStepWhenTheSettingAllows) {
  const UndoCase& c = GetParam();
  if (c.setting) options().setDword(names::kUndoAfterRavarade, *c.setting);
  start({c.build});
  std::string old("program p;\r\nbegin\0end.\r\n", 24);
  auto buffer = open("p.pas", old);
  // Tells the two outcomes apart: an undoable write-back goes on top of this step and leaves it,
  // one that is not undoable empties the list, this step included.
  buffer->undoSteps.push_back("an older step");
  ravarade();
  EXPECT_EQ(buffer->text(), upper(old));
  if (c.undoable) {
    ASSERT_TRUE(buffer->undo());
    EXPECT_EQ(buffer->text(), old);
    EXPECT_EQ(buffer->undoSteps, std::vector<std::string>{"an older step"});
  } else {
    EXPECT_TRUE(buffer->undoSteps.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoTest,
                         ::testing::Values(UndoCase{3, std::nullopt, true}, UndoCase{4, std::nullopt, true},
                                           UndoCase{3, 1, true}, UndoCase{4, 0, false}, UndoCase{3, 0, false},
                                           UndoCase{2, 1, false}, UndoCase{2, std::nullopt, false}));

// ------------------------------------------------- a failed hand-over

// The writer's steps as this fault sees them: the nth step of that name
// (counted over the run, the length probe before the engine included) fails
// in the given way.
enum class Fault { NoMemory, Error, Unknown, Refused };

struct HandOverCase {
  const char* name;
  int build;
  const char* step;
  // Counted from 1. CopyTo number 1 belongs to the length probe, so the write-back's own copies
  // are numbers 2 and 3.
  int nth;
  Fault fault;
  // The boxes, with {path} for the file's path.
  std::vector<std::string> boxes;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class HandOverTest : public ExpertRig, public ::testing::WithParamInterface<HandOverCase> {
 protected:
  void TearDown() override {
    // The hook refers to local variables of the test body, so it must be gone even when the test
    // ends early.
    idehost::HostWriter::faultForTests = nullptr;
    ExpertRig::TearDown();
  }
};

const std::string kHandOver = "The formatted text could not be handed to the editor: ";
const std::string kLeft = ". The editor text is left as it was.";

// Whatever fails while the formatted text goes into the editor, the buffer,
// the file and its other name keep what they held, nothing is saved, and
// the box says why in words.
TEST_P(HandOverTest, LeavesTheBufferAndTheFileAsTheyWere) {
  const HandOverCase& c = GetParam();
  start({c.build});
  // Three pieces of at most 31,999 bytes in the version-2 build.
  std::string text;
  // For build 2 this makes inserts of 31,999, 31,999 and 6,002 bytes, which gives the cases a
  // second and a third Insert to fail.
  for (std::size_t i = 0; i < 70000; ++i) text += "abcdefghij\n"[i % 11];
  std::string link = path("link.pas");
  testing_support::writeFile(link, text);
  // A second name for the same file. A save that replaced the file instead of writing into it
  // would give u.pas a new inode and leave link.pas with the old one.
  ASSERT_EQ(::link(link.c_str(), path("u.pas").c_str()), 0);
  ASSERT_TRUE(host->openFile(path("u.pas")));
  auto buffer = host->buffer(path("u.pas"));
  buffer->undoSteps.push_back("an older step");
  struct stat before {};
  ASSERT_EQ(::stat(link.c_str(), &before), 0);

  std::map<std::string, int> seen;
  // Called with the name of a step. True lets the step go ahead, false refuses it, and an
  // exception comes out of the step itself.
  idehost::HostWriter::faultForTests = [&](const char* step) {
    if (++seen[step] != c.nth || std::string(step) != c.step) return true;
    switch (c.fault) {
      case Fault::NoMemory: throw std::bad_alloc();
      case Fault::Error: throw std::runtime_error("the editor is locked");
      case Fault::Unknown: throw 7;
      case Fault::Refused: return false;
    }
    return true;
  };
  ravarade();
  idehost::HostWriter::faultForTests = nullptr;
  // Exact equality says two things: the chosen step was reached, and after its failure no further
  // step of that name was tried.
  EXPECT_EQ(seen[c.step], c.nth) << "the step was not reached";

  std::vector<std::string> expected;
  for (std::string box : c.boxes) {
    if (auto at = box.find("{path}"); at != std::string::npos) box.replace(at, 6, path("u.pas"));
    expected.push_back(box);
  }
  EXPECT_EQ(boxes.texts(), expected);
  EXPECT_TRUE(buffer->text() == text);
  EXPECT_FALSE(buffer->changed());
  EXPECT_EQ(buffer->undoSteps, std::vector<std::string>{"an older step"});
  EXPECT_TRUE(host->saveChanged());
  struct stat after {};
  ASSERT_EQ(::stat(link.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(testing_support::readFile(path("u.pas")) == text);

  // Nothing of the failed run stays behind: the next one formats.
  ravarade();
  EXPECT_TRUE(buffer->text() == upper(text));
  EXPECT_TRUE(host->saveChanged());
  EXPECT_EQ(boxes.texts(), expected);
  // Read through the other name, which shows that the save wrote into the existing file and kept
  // the link.
  EXPECT_TRUE(testing_support::readFile(link) == upper(text));
}

// When the length probe fails there is no formatted text yet, so its box holds the bare reason.
// The thrown 7 has no text and reads as an unknown error, and a step that returns false reads as
// the editor refusing it. A failing release has a message of its own, which names the file.
const HandOverCase kHandOverCases[] = {
    // Before the engine: the length probe's writer.
    {"LengthProbe", 2, "CopyTo", 1, Fault::NoMemory, {"not enough memory"}},
    {"FirstCopy", 2, "CopyTo", 2, Fault::NoMemory, {kHandOver + "not enough memory" + kLeft}},
    {"Delete", 2, "DeleteTo", 1, Fault::Error, {kHandOver + "the editor is locked" + kLeft}},
    {"FirstPiece", 2, "Insert", 1, Fault::NoMemory, {kHandOver + "not enough memory" + kLeft}},
    {"SecondPieceRefused", 2, "Insert", 2, Fault::Refused, {kHandOver + "the editor refused it" + kLeft}},
    {"LastPiece", 2, "Insert", 3, Fault::NoMemory, {kHandOver + "not enough memory" + kLeft}},
    {"LastCopy", 2, "CopyTo", 3, Fault::Unknown, {kHandOver + "an unknown error" + kLeft}},
    {"Release", 2, "release", 1, Fault::NoMemory,
     {"The editor of {path} could not take its new text: not enough memory. Its text is left as it was."}},
    {"UndoableInsert", 3, "Insert", 1, Fault::NoMemory, {kHandOver + "not enough memory" + kLeft}},
    {"UndoableLastCopy", 3, "CopyTo", 3, Fault::Error, {kHandOver + "the editor is locked" + kLeft}},
    {"UndoableRelease", 4, "release", 1, Fault::Error,
     {"The editor of {path} could not take its new text: the editor is locked. Its text is left as it was."}},
    {"Version4Delete", 4, "DeleteTo", 1, Fault::NoMemory, {kHandOver + "not enough memory" + kLeft}},
};

INSTANTIATE_TEST_SUITE_P(Points, HandOverTest, ::testing::ValuesIn(kHandOverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------- the callbacks

TEST_F(ExpertRig, RequestDefineListNeverWritesPastItsCapacity) {
  // One fixture serves both builds, hence the TearDown at the end of each round. GoogleTest calls
  // it once more after the test, so it has to bear being repeated.
  for (int build : {2, 4}) {
    start({build});
    auto module = platform::modules::findLoaded("Quillomate");
    ASSERT_TRUE(module);
    auto requestDefineList =
        reinterpret_cast<std::int32_t (*)(char*, std::int32_t)>(platform::modules::findExport(module, "RequestDefineList"));
    std::string full = build == 4 ? "WIN32,VER120" : "WIN32,VER90";
    // For the 12 characters of build 4, 13 just holds the text and its terminator and 12 cuts the
    // last digit; 6 leaves WIN32, 1 leaves an empty string, and 0 and -5 must leave the buffer
    // alone. 1024 claims more than the 32 bytes there are, which works because at most 13 are
    // written.
    for (int capacity : {1024, 13, 12, 6, 1, 0, -5}) {
      char buffer[32];
      std::memset(buffer, '#', sizeof buffer);
      EXPECT_EQ(requestDefineList(buffer, capacity), 0);
      // The sign is tested first, because capacity - 1 as a size_t would be huge for 0 or -5.
      std::size_t written = capacity <= 0 ? 0 : std::min<std::size_t>(full.size(), capacity - 1);
      if (capacity > 0) {
        EXPECT_EQ(std::string(buffer), full.substr(0, written)) << capacity;
        // The terminator sits at index written, so the next byte must still hold the filler. With
        // capacity 6, indexes 0 to 5 are used and 6 is checked.
        EXPECT_EQ(buffer[written + 1], '#') << capacity;
      } else {
        EXPECT_EQ(buffer[0], '#');
      }
    }
    TearDown();
  }
}

TEST_F(ExpertRig, RequestDataOutsideARunAsksWhatIsGoingOn) {
  start({3});
  auto module = platform::modules::findLoaded("Quillomate");
  auto requestData =
      reinterpret_cast<std::int32_t (*)(char*, std::int32_t)>(platform::modules::findExport(module, "RequestData"));
  char buffer[16];
  EXPECT_EQ(requestData(buffer, sizeof buffer), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Call to GetText without call to beautify?"});
  EXPECT_EQ(boxes.boxes()[0].title, "Delphi 3");
}

// ---------------------------------------------------- the options program

class OptionsProgramTest : public ExpertRig {
 protected:
  void SetUp() override {
    record = sandbox.root() + "/args";
    ::setenv("QM_RECORD_ARGS", record.c_str(), 1);
    // The macro is the path of a program that records its arguments, while the environment
    // variable of the same name holds the path of the record. The setting has to be stored before
    // start, as the expert reads it on loading.
    options().setString(names::kOptionsPath, QM_RECORD_ARGS);
  }
  void TearDown() override {
    ::unsetenv("QM_RECORD_ARGS");
    ExpertRig::TearDown();
  }
  // The arguments the program was started with.
  std::vector<std::string> arguments() {
    // The program runs as a process of its own, so its record appears some time after the click.
    // The wait is 1000 rounds of 10 ms, about 10 seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(record)) << "the program was not started";
    std::string bytes = testing_support::readFile(record);
    // Removed so that the next call waits for a new record and does not read this one again.
    std::filesystem::remove(record);
    std::vector<std::string> args;
    // Each argument ends in a zero byte. A record of "BUG," has 5 bytes: the zero is found at 4,
    // and the next search would start at 5, the end. An empty record gives no arguments.
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\0', at);
      args.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }
  std::string record;
};

TEST_F(OptionsProgramTest, EachItemStartsTheProgramWithItsArguments) {
  start({2});
  // The blanks check that the path reaches the program as one argument and is not split into four.
  open("folder with blanks/my unit.dfm", "object");
  ASSERT_TRUE(host->clickEditItem("Quillomate Options..."));
  EXPECT_EQ(arguments(), std::vector<std::string>{});
  ASSERT_TRUE(host->clickEditItem("Quillomate Bug..."));
  EXPECT_EQ(arguments(), (std::vector<std::string>{"BUG,", path("folder with blanks/my unit.dfm")}));
  ASSERT_TRUE(host->clickEditItem("Quillomate Enhancement..."));
  EXPECT_EQ(arguments(), std::vector<std::string>{"ENHANCEMENT"});
  EXPECT_TRUE(host->pressShortCut(ide::TextToShortCut("Ctrl+Alt+E")));
  EXPECT_EQ(arguments(), std::vector<std::string>{"ENHANCEMENT"});
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(OptionsProgramTest, ABugReportWithoutAFileHasNoPath) {
  start({3});
  ASSERT_TRUE(host->clickEditItem("Quillomate Bug..."));
  EXPECT_EQ(arguments(), std::vector<std::string>{"BUG,"});
}

// An item that could start nothing says what is missing and how to install
// it, instead of doing nothing.
TEST_F(ExpertRig, WithoutAnOptionsPathEachItemSaysTheProgramIsNotInstalled) {
  start({4});
  for (const char* caption : {"Quillomate Options...", "Quillomate Bug...", "Quillomate Enhancement..."}) {
    SCOPED_TRACE(caption);
    std::size_t before = boxes.boxes().size();
    ASSERT_TRUE(host->clickEditItem(caption));
    ASSERT_EQ(boxes.boxes().size(), before + 1);
    EXPECT_EQ(boxes.texts().back(),
              "The Quillomate options program is not installed (no OptionsPath in the settings). Install it by running "
              "install-settings from the folder it was built or installed in, such as build/out/bin/install-settings.");
  }
}

// An OptionsPath that names no program any more (a moved build folder)
// is named with the reason, as a missing one is, by each item.
TEST_F(ExpertRig, AProgramThatCannotBeStartedIsNamedWithTheReason) {
  std::string text = sandbox.root() + "/options.txt";
  testing_support::writeFile(text, "not a program");
  ::chmod(text.c_str(), 0644);
  // Three ways for a start to fail: a path that does not exist, a folder, and a file without
  // execute permission. The last two are reported in the same words.
  struct Case {
    std::string path, why;
  } cases[] = {
      {sandbox.root() + "/moved/build/out/bin/options", "No such file or directory"},
      {sandbox.root(), "Permission denied"},
      {text, "Permission denied"},
  };
  start({4});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The expert reads its settings when it is loaded.
    host->unloadExpert();
    options().setString(names::kOptionsPath, c.path);
    host->loadExpert(expert_testing::expertPath(4));
    for (const char* caption : {"Quillomate Options...", "Quillomate Bug...", "Quillomate Enhancement..."}) {
      SCOPED_TRACE(caption);
      std::size_t before = boxes.boxes().size();
      ASSERT_TRUE(host->clickEditItem(caption));
      ASSERT_EQ(boxes.boxes().size(), before + 1);
      EXPECT_EQ(boxes.texts().back(), "The Quillomate options program " + c.path +
                                          " (OptionsPath in the settings) cannot be started: " + c.why +
                                          ". Install it again by running install-settings from the folder it was "
                                          "built or installed in, such as build/out/bin/install-settings.");
    }
  }
}

// ----------------------------------------------------- shortcut repair

// The version-4 IDE loses the shortcuts of items inserted while it starts.
void loseShortCuts(idehost::Host& host) {
  for (const char* name : {"EditRavaradeItem", "EditQumoOptions", "EditQumoBugItem", "EditQumoEnhItem"})
    host.findMenuItem(name)->shortCut = 0;
}

// The default items of build 4 without the repair item: a finished repair restores the four
// shortcuts and removes that item.
const std::vector<std::string> kRepaired = {
    "-|EditQumoTopItem|", "Ravarade|EditRavaradeItem|Ctrl+Alt+B", "Quillomate Options...|EditQumoOptions|Ctrl+Alt+O",
    "Quillomate Bug...|EditQumoBugItem|Ctrl+Alt+G", "Quillomate Enhancement...|EditQumoEnhItem|Ctrl+Alt+E",
    "-|EditQumoBotItem|"};

TEST_F(ExpertRig, TheRepairThreadSetsTheShortCutsOnTheMainThread) {
  start({4});
  loseShortCuts(*host);
  // The thread finds the window "Delphi 4" at once, waits a second and posts
  // the repair, which runs only when the host's main thread lets it.
  for (int i = 0; i < 100 && host->findMenuItem("EditQumoD4FixItem"); ++i)
    platform::main_thread::waitAndRun(std::chrono::milliseconds(100));
  // The loop ends once the repair item has gone or after about 10 seconds, 100 rounds of 100 ms;
  // in the second case the item is still listed and this check fails.
  EXPECT_EQ(expertItems(), kRepaired);
}

TEST_F(ExpertRig, TheRepairItemRepairsOnceAndGoes) {
  start({4});
  loseShortCuts(*host);
  ASSERT_TRUE(host->clickEditItem("Quillomate - D4 ShortCuts Fix"));
  EXPECT_EQ(expertItems(), kRepaired);
  EXPECT_FALSE(host->clickEditItem("Quillomate - D4 ShortCuts Fix"));
  // When the thread's repair comes, it finds nothing left to do.
  loseShortCuts(*host);
  std::size_t ran = 0;
  for (int i = 0; i < 100 && ran == 0; ++i) ran = platform::main_thread::waitAndRun(std::chrono::milliseconds(100));
  EXPECT_EQ(ran, 1u);
  // The empty shortcut is the proof: with the repair item gone, the posted repair does not set the
  // lost shortcuts again.
  EXPECT_EQ(expertItems()[1], "Ravarade|EditRavaradeItem|");
}

TEST_F(ExpertRig, AnyActionRepairsButLeavesTheRepairItem) {
  start({4});
  loseShortCuts(*host);
  ASSERT_TRUE(host->clickEditItem("Quillomate Options..."));
  auto items = expertItems();
  EXPECT_EQ(items[1], "Ravarade|EditRavaradeItem|Ctrl+Alt+B");
  // Still at index 5: running another item restores the shortcuts but leaves this one in the menu.
  EXPECT_EQ(items[5], "Quillomate - D4 ShortCuts Fix|EditQumoD4FixItem|");
}

TEST_F(ExpertRig, UnloadingStopsAThreadThatIsStillWaiting) {
  // In a version-3 IDE the window "Delphi 4" never appears: the thread would
  // wait 30 seconds. Unloading must not wait for it, nor leave it behind.
  start({4, 3});
  host->unloadExpert();
  // A thread left running would wake into code that is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The pause of 1.5 seconds is longer than the one-second sleep between two attempts, so a
  // surviving thread would have woken by now. Zero also shows that no posted repair is left
  // waiting.
  EXPECT_EQ(platform::main_thread::runPending(), 0u);
}

}  // namespace
