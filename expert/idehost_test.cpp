// idehost as a person runs it: the real expert builds and the real engine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/registry.h"
#include "settings/store.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;
namespace names = settings::store::ide;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class IdehostTest : public ::testing::Test {
 protected:
  Outcome idehost(const std::vector<std::string>& args) {
    std::string out = sandbox.root() + "/stdout", err = sandbox.root() + "/stderr";
    std::vector<std::string> all{QM_IDEHOST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }
  std::string file(const std::string& name, const std::string& bytes, unsigned mode = 0644) {
    std::string path = sandbox.root() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
    ::chmod(path.c_str(), mode);
    return path;
  }
  platform::registry::Key options() {
    return *platform::registry::Key::create(settings::store::kHive, std::string(settings::store::kRoot) + "\\Options");
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  testing_support::Sandbox sandbox;
};

TEST_F(IdehostTest, MenuListsTheEditMenuWithTheExpertsItems) {
  Outcome r = idehost({"--menu"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "&Undo\tEditUndoItem\tCtrl+Z",
                              "&Redo\tEditRedoItem\tShift+Ctrl+Z",
                              "-\tN1\t",
                              "Cu&t\tEditCutItem\tCtrl+X",
                              "&Copy\tEditCopyItem\tCtrl+C",
                              "&Paste\tEditPasteItem\tCtrl+V",
                              "Select &All\tEditSelectAllItem\tCtrl+A",
                              "-\tN5\t",
                              "-\tEditQumoTopItem\t",
                              "Ravarade\tEditRavaradeItem\tCtrl+Alt+B",
                              "Quillomate Options...\tEditQumoOptions\tCtrl+Alt+O",
                              "Quillomate Bug...\tEditQumoBugItem\tCtrl+Alt+G",
                              "Quillomate Enhancement...\tEditQumoEnhItem\tCtrl+Alt+E",
                              "-\tEditQumoBotItem\t",
                              "&Lock Controls\tEditLockControlsItem\t",
                          }));
}

TEST_F(IdehostTest, MenuOfVersion4HasTheRepairItem) {
  Outcome r = idehost({"--ide-version", "4", "--menu"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto l = lines(r.out);
  auto at = std::find(l.begin(), l.end(), "&Tab Order...\tEditTabOrderItem\t");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 8),
            (std::vector<std::string>{"-\tEditQumoTopItem\t", "Ravarade\tEditRavaradeItem\tCtrl+Alt+B",
                                      "Quillomate Options...\tEditQumoOptions\tCtrl+Alt+O",
                                      "Quillomate Bug...\tEditQumoBugItem\tCtrl+Alt+G",
                                      "Quillomate Enhancement...\tEditQumoEnhItem\tCtrl+Alt+E",
                                      "Quillomate - D4 ShortCuts Fix\tEditQumoD4FixItem\t", "-\tEditQumoBotItem\t"}));
}

TEST_F(IdehostTest, ShortCutTextsInTheIdeOptionsChangeTheItems) {
  options().setString(names::kRavaradeShortCut, "Shift+Ctrl+F");
  options().setString(names::kBugShortCut, "no such key");
  Outcome r = idehost({"--ide-version", "3", "--menu"});
  auto l = lines(r.out);
  EXPECT_NE(std::find(l.begin(), l.end(), "Ravarade\tEditRavaradeItem\tShift+Ctrl+F"), l.end()) << r.out;
  EXPECT_NE(std::find(l.begin(), l.end(), "Quillomate Bug...\tEditQumoBugItem\t"), l.end()) << r.out;
  // The new shortcut runs Ravarade; the old one runs nothing.
  std::string empty = file("e.pas", "");
  Outcome now = idehost({"--key", "Ctrl+Shift+F", empty});
  EXPECT_EQ(now.status, 0) << now.err;
  Outcome old = idehost({"--key", "Ctrl+Alt+B", empty});
  EXPECT_EQ(old.status, 2);
  EXPECT_EQ(old.err, "idehost: no menu item has the shortcut Ctrl+Alt+B\n");
}

TEST_F(IdehostTest, AParseErrorLeavesTheFileUntouched) {
  // The second main block is long enough that much of it is formatted and
  // handed to the host before the error is read.
  std::string longBlock = "program P;\r\nbegin\r\n";
  while (longBlock.size() < 200000) longBlock += "  Total := Total + Values[Index] * 2;\r\n";
  for (const std::string& source : {std::string("program P;\r\nbegin\r\n  a := (1;\r\nend.\r\n"),
                                    longBlock + "  a := (1;\r\nend.\r\n"}) {
    std::string path = file("broken.pas", source);
    Outcome r = idehost({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Ravarade.dll ERROR: LINE:", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(readFile(path), source);
  }
}

TEST_F(IdehostTest, Versions3And4AreRefusedByTheEngine) {
  for (const char* version : {"3", "4"}) {
    std::string source = "program P; begin a:=1; end.";
    std::string path = file("p.pas", source);
    Outcome r = idehost({"--ide-version", version, path});
    EXPECT_EQ(r.status, 1) << version;
    EXPECT_EQ(r.err, "Ravarade.dll ERROR: This version of Ravarade.dll is only for Delphi 2.\n") << version;
    EXPECT_EQ(readFile(path), source);
  }
}

TEST_F(IdehostTest, AnEmptyFileStaysEmpty) {
  std::string path = file("empty.pas", "");
  Outcome r = idehost({path, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(path), "");
}

TEST_F(IdehostTest, AReadOnlyFileIsRefused) {
  std::string source = "program P; begin a:=1; end.";
  std::string path = file("ro.pas", source, 0444);
  Outcome r = idehost({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Delphi 2: Error - File is Read Only!\n");
  EXPECT_EQ(readFile(path), source);
}

TEST_F(IdehostTest, FormatsAFileInPlace) {
  std::string source = "program P; begin a:=1; end.";
  std::string path = file("p.pas", source);
  Outcome r = idehost({path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Layout may change; the words and symbols may not.
  auto squeeze = [](std::string s) {
    std::erase_if(s, [](unsigned char c) { return std::isspace(c); });
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string formatted = readFile(path);
  EXPECT_EQ(squeeze(formatted), squeeze(source)) << formatted;
}

TEST_F(IdehostTest, TheBugReportGetsThePathWhole) {
  std::string record = sandbox.root() + "/args";
  ::setenv("QM_RECORD_ARGS", record.c_str(), 1);
  options().setString(names::kOptionsPath, QM_RECORD_ARGS);
  std::string path = file("my folder/a unit.pas", "unit u;");
  Outcome r = idehost({"--click", "Quillomate Bug...", path});
  ::unsetenv("QM_RECORD_ARGS");
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readFile(record), "BUG," + std::string(1, '\0') + path + std::string(1, '\0'));
  EXPECT_EQ(readFile(path), "unit u;");
}

TEST_F(IdehostTest, UsageErrors) {
  std::string path = file("e.pas", "");
  struct Case {
    std::vector<std::string> args;
    const char* first;
  };
  for (const auto& c : {Case{{}, "idehost: nothing to do"},
                        Case{{"--ide-version", "5", path}, "idehost: the IDE version must be 2, 3 or 4, not \"5\""},
                        Case{{"--key", "Ctrl+Nothing", path}, "idehost: \"Ctrl+Nothing\" names no shortcut"},
                        Case{{"--key", "Ctrl+Alt+B", "--click", "Ravarade", path},
                             "idehost: give either --key or --click, not both"},
                        Case{{"--frobnicate"}, "idehost: unknown option --frobnicate"},
                        Case{{"--click"}, "idehost: --click needs a value"},
                        Case{{"--click", "Nope", path}, "idehost: the Edit menu has no item \"Nope\""}}) {
    Outcome r = idehost(c.args);
    EXPECT_EQ(r.status, 2) << c.first;
    EXPECT_EQ(lines(r.err).at(0), c.first);
  }
  Outcome help = idehost({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: idehost", 0), 0u);
}

TEST_F(IdehostTest, AFileThatCannotBeOpenedIsABox) {
  std::string missing = sandbox.root() + "/missing.pas";
  Outcome r = idehost({missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Delphi 2: Cannot open file " + missing + ".\n");
}

}  // namespace
