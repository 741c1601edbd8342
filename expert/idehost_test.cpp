// idehost as a person runs it: the real expert builds and the real engine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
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
  long peakKilobytes = 0;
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
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err), usage.ru_maxrss};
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
    auto l = lines(r.err);
    ASSERT_EQ(l.size(), 2u) << r.err;
    EXPECT_EQ(l[0], path + ":");
    EXPECT_EQ(l[1].rfind("Ravarade.dll ERROR: LINE:", 0), 0u) << r.err;
    EXPECT_EQ(readFile(path), source);
  }
}

TEST_F(IdehostTest, Versions3And4AreRefusedByTheEngine) {
  for (const char* version : {"3", "4"}) {
    std::string source = "program P; begin a:=1; end.";
    std::string path = file("p.pas", source);
    Outcome r = idehost({"--ide-version", version, path});
    EXPECT_EQ(r.status, 1) << version;
    EXPECT_EQ(r.err, path + ":\nRavarade.dll ERROR: This version of Ravarade.dll is only for Delphi 2.\n") << version;
    EXPECT_EQ(readFile(path), source);
  }
}

TEST_F(IdehostTest, AnEmptyFileStaysEmpty) {
  std::string path = file("empty.pas", "");
  Outcome r = idehost({path, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "idehost: 0 formatted, 2 unchanged, 0 refused\n");
  EXPECT_EQ(readFile(path), "");
}

TEST_F(IdehostTest, AReadOnlyFileIsNeverWrittenWhateverElseTheRunOpens) {
  // A writable file of the same name, and the read-only one visited again.
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  std::string ro = file("a/Unit1.pas", source, 0444);
  std::string rw = file("b/Unit1.pas", source);
  Outcome r = idehost({ro, rw, ro});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ro + ":\nDelphi 2: Error - File is Read Only!\n" +  //
                       ro + ":\nDelphi 2: Error - File is Read Only!\n" +
                       "idehost: 1 formatted, 0 unchanged, 2 refused\n");
  EXPECT_EQ(readFile(ro), source);
  EXPECT_NE(readFile(rw), source);
  struct stat st {};
  ::stat(ro.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(IdehostTest, EveryMessageFollowsThePathOfItsFileAndTheRunGoesOn) {
  std::string good = file("good.pas", "program P;\r\nbegin\r\na:=1;\r\nend.\r\n");
  std::string same = file("same.pas", "");
  std::string broken = file("broken.pas", "program P;\r\nbegin\r\n  a := (1;\r\nend.\r\n");
  std::string missing = sandbox.root() + "/missing.pas";
  std::string folder = sandbox.root() + "/folder.pas";
  std::filesystem::create_directories(folder);
  std::string form = file("Form1.dfm", "object Form1: TForm1\r\nend\r\n");
  std::string formWithUnit = file("Form2.dfm", "object Form2: TForm2\r\nend\r\n");
  std::string unitText = "unit Form2;\r\ninterface\r\nimplementation\r\nprocedure X;\r\nbegin\r\na:=1;\r\nend;\r\nend.\r\n";
  std::string unit = file("Form2.pas", unitText);
  Outcome r = idehost({missing, good, folder, broken, same, form, formWithUnit});
  EXPECT_EQ(r.status, 1);
  auto l = lines(r.err);
  ASSERT_EQ(l.size(), 9u) << r.err;
  EXPECT_EQ(l[0], missing + ":");
  EXPECT_EQ(l[1], "Delphi 2: Cannot open file " + missing + ": No such file or directory.");
  EXPECT_EQ(l[2], folder + ":");
  EXPECT_EQ(l[3], "Delphi 2: Cannot open file " + folder + ": Is a directory.");
  EXPECT_EQ(l[4], broken + ":");
  EXPECT_EQ(l[5].rfind("Ravarade.dll ERROR: LINE:", 0), 0u) << l[5];
  EXPECT_EQ(l[6], form + ":");
  EXPECT_EQ(l[7], "idehost: no unit " + sandbox.root() + "/Form1.pas beside this form file");
  EXPECT_EQ(l[8], "idehost: 2 formatted, 1 unchanged, 4 refused");
  EXPECT_EQ(readFile(good), "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n");
  EXPECT_NE(readFile(unit), unitText);
  EXPECT_EQ(readFile(form), "object Form1: TForm1\r\nend\r\n");
}

TEST_F(IdehostTest, AnUnreadableFileIsNamedWithTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  std::string path = file("secret.pas", "unit u;", 0200);
  Outcome r = idehost({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path + ":\nDelphi 2: Cannot open file " + path + ": Permission denied.\n");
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

TEST_F(IdehostTest, ASettingsDatabaseThatCannotBeOpenedIsNamedWithTheReason) {
  std::string db = sandbox.root() + "/config/quillomate/registry.db";
  std::string source = "program P; begin a:=1; end.";
  std::string path = file("p.pas", source);
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  for (const auto& c : {Case{"garbage", [&] { writeFile(db, std::string(4096, 'x')); }, "file is not a database"},
                        Case{"a folder", [&] { std::filesystem::create_directories(db); }, "Is a directory"},
                        Case{"no permission",
                             [&] {
                               writeFile(db, "");
                               ::chmod(db.c_str(), 0);
                             },
                             "Permission denied"}}) {
    std::filesystem::remove_all(std::filesystem::path(db).parent_path());
    std::filesystem::create_directories(std::filesystem::path(db).parent_path());
    if (std::string(c.what) == "no permission" && ::geteuid() == 0) {
      std::cout << "skipped the unreadable database: the superuser reads any file\n";
      continue;
    }
    c.make();
    Outcome r = idehost({path});
    EXPECT_EQ(r.status, 1) << c.what;
    auto l = lines(r.err);
    ASSERT_GE(l.size(), 2u) << r.err;
    // The expert's own box first, then the line that names the database.
    EXPECT_EQ(l[0].rfind("Delphi 2: Quillomate DLL Missing.", 0), 0u) << r.err;
    auto named = std::find_if(l.begin(), l.end(), [&](const std::string& line) {
      return line.rfind("idehost: cannot open the settings database " + db + ": ", 0) == 0 &&
             line.find(c.reason) != std::string::npos;
    });
    EXPECT_NE(named, l.end()) << c.what << "\n" << r.err;
    EXPECT_EQ(readFile(path), source);
  }
}

TEST_F(IdehostTest, PeakMemoryDoesNotGrowWithTheNumberOfFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer holds freed memory back on purpose";
#endif
  std::string unit = "program P;\r\nbegin\r\n";
  while (unit.size() < 30000) unit += "  Total:=Total+Values[Index]*2;\r\n";
  unit += "end.\r\n";
  auto peakKilobytes = [&](int files) {
    std::vector<std::string> args;
    for (int i = 0; i < files; ++i) args.push_back(file("many/u" + std::to_string(i) + ".pas", unit));
    Outcome r = idehost(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "idehost: " + std::to_string(files) + " formatted, 0 unchanged, 0 refused\n");
    return r.peakKilobytes;
  };
  long few = peakKilobytes(10);
  long many = peakKilobytes(300);
  // 300 files of 30 KB kept open would be 9 MB more (twice that with their
  // formatted texts); what one file needs is far less.
  EXPECT_LT(many, few + 2048) << few << " KB for 10 files, " << many << " KB for 300";
}

}  // namespace
