// idehost as a person runs it: the real expert builds and the real engine.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/quoted_name.h"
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

// A program of at least `size` bytes, one assignment a line.
std::string program(std::size_t size) {
  std::string source = "program P;\r\nbegin\r\n";
  while (source.size() < size) source += "a:=1;\r\n";
  return source + "end.\r\n";
}

class IdehostTest : public ::testing::Test {
 protected:
  IdehostTest() { ::setenv("XDG_STATE_HOME", (sandbox.root() + "/state").c_str(), 1); }
  ~IdehostTest() override { ::unsetenv("XDG_STATE_HOME"); }
  // Runs idehost in the sandbox folder; `prepare` runs in the child first.
  // A run ended by a signal has the status a shell gives it, 128 + its number.
  Outcome idehost(const std::vector<std::string>& args, const std::function<void()>& prepare = {}) {
    pid_t pid = start(args, prepare);
    return finish(pid);
  }
  pid_t start(const std::vector<std::string>& args, const std::function<void()>& prepare = {}) {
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
      if (::chdir(sandbox.root().c_str()) != 0) ::_exit(126);
      // The stop signals start with their default action, as from a terminal,
      // whatever runs the tests (nohup ignores SIGHUP); a test may change them.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
      if (prepare) prepare();
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }
  Outcome finish(pid_t pid) {
    std::string out = sandbox.root() + "/stdout", err = sandbox.root() + "/stderr";
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1, readFile(out),
            readFile(err), usage.ru_maxrss};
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

// Windows projects often spell file names in capitals: a form file finds
// the unit beside it whatever the case of either name.
TEST_F(IdehostTest, AFormFileFindsItsUnitWithoutRegardToCase) {
  const std::string unitText = "unit U;\r\ninterface\r\nimplementation\r\nprocedure X;\r\nbegin\r\na:=1;\r\nend;\r\nend.\r\n";
  struct Case {
    std::string form, unit;
  };
  for (const auto& c : {Case{"F2.DFM", "F2.PAS"}, Case{"f3.dfm", "F3.Pas"}, Case{"F4.Dfm", "f4.pas"}}) {
    SCOPED_TRACE(c.form);
    std::string form = file(c.form, "object F: TF\r\nend\r\n");
    std::string unit = file(c.unit, unitText);
    Outcome r = idehost({form});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(readFile(unit), unitText);
  }
}

TEST_F(IdehostTest, AnUnreadableFileIsNamedWithTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  std::string path = file("secret.pas", "unit u;", 0200);
  Outcome r = idehost({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path + ":\nDelphi 2: Cannot open file " + path + ": Permission denied.\n");
}

// An empty argument names no file; the messages show it as "".
TEST_F(IdehostTest, AnEmptyFileNameIsShownQuoted) {
  Outcome r = idehost({""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\"\":\nDelphi 2: Cannot open file \"\": No such file or directory.\n");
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

// A stale OptionsPath (a build folder that was moved) is named with the
// reason, and the file counts as refused.
TEST_F(IdehostTest, AnOptionsProgramThatCannotBeStartedIsNamed) {
  std::string moved = sandbox.root() + "/old build/out/bin/options";
  options().setString(names::kOptionsPath, moved);
  std::string path = file("K.pas", "unit K;");
  Outcome r = idehost({"--click", "Quillomate Options...", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path + ":\nDelphi 2: The Quillomate options program " + moved +
                       " (OptionsPath in the settings) cannot be started: No such file or directory. Install it again "
                       "by running install-settings from the folder it was built or installed in, such as "
                       "build/out/bin/install-settings.\n");
  EXPECT_EQ(readFile(path), "unit K;");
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
  // What a stop does, where the settings come from, what status 1 means.
  for (const char* said : {"the file being formatted and those after it are left\nas they were", "Preferences\\LastUser",
                           "1 when one was or the settings store\ncannot be read"})
    EXPECT_NE(help.out.find(said), std::string::npos) << said;
}

TEST_F(IdehostTest, ASettingsDatabaseThatCannotBeReadIsNamedAndEveryFileRefused) {
  std::string db = sandbox.root() + "/config/quillomate/registry.db";
  std::string source = "program P; begin a:=1; end.";
  std::string first = file("p.pas", source), second = file("q.pas", source);
  // Another user, whom a database of mode 0 keeps out.
  auto asAnotherUser = [] {
    if (::setgid(12345) != 0 || ::setuid(12345) != 0) ::_exit(125);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
    bool anotherUser;
  };
  for (const auto& c : {Case{"garbage", [&] { writeFile(db, std::string(4096, 'x')); }, "file is not a database", false},
                        Case{"a folder", [&] { std::filesystem::create_directories(db); }, "Is a directory", false},
                        Case{"no permission",
                             [&] {
                               writeFile(db, "");
                               ::chmod(db.c_str(), 0);
                             },
                             "Permission denied", true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(std::filesystem::path(db).parent_path());
    std::filesystem::create_directories(std::filesystem::path(db).parent_path());
    if (c.anotherUser && ::geteuid() != 0) {
      std::cout << "skipped the unreadable database: only the superuser can run idehost as another user\n";
      continue;
    }
    if (c.anotherUser) {
      for (const std::string& folder : {sandbox.root(), sandbox.root() + "/config", sandbox.root() + "/config/quillomate"})
        ::chmod(folder.c_str(), 0755);
    }
    c.make();
    Outcome r = idehost({first, second}, c.anotherUser ? std::function<void()>(asAnotherUser) : nullptr);
    EXPECT_EQ(r.status, 1);
    auto l = lines(r.err);
    ASSERT_EQ(l.size(), 2u) << r.err;
    EXPECT_EQ(l[0].rfind("idehost: cannot open the settings database " + db + ": ", 0), 0u) << r.err;
    EXPECT_NE(l[0].find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(l[1], "idehost: 0 formatted, 0 unchanged, 2 refused");
    EXPECT_EQ(r.err.find("Reinstall"), std::string::npos);
    EXPECT_EQ(readFile(first), source);
    EXPECT_EQ(readFile(second), source);
  }
}

// Formatting only reads the settings: a database another user may only
// read, or whose write lock another program holds, formats every file and is
// left as it was.
TEST_F(IdehostTest, FormattingOnlyReadsTheSettingsDatabase) {
  // It runs idehost as another user, who must reach the sandbox.
  sandbox.shareWithOtherUsers();
  ::setenv("XDG_STATE_HOME", (sandbox.root() + "/state").c_str(), 1);
  std::string db = sandbox.root() + "/config/quillomate/registry.db";
  std::string source = "program P;\nbegin\na:=1;\nend.\n", formatted = "program P;\nbegin\n   a:=1;\nend.\n";
  std::string unit = file("p.pas", source);
  ASSERT_EQ(idehost({unit}).status, 0);
  ASSERT_EQ(readFile(unit), formatted);
  platform::registry::reopen();

  // Another program holds a write transaction.
  writeFile(unit, source);
  {
    testing_support::ForeignLock lock("BEGIN IMMEDIATE");
    ASSERT_TRUE(lock.held());
    std::string before = readFile(db);
    Outcome r = idehost({unit});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(unit), formatted);
    EXPECT_EQ(readFile(db), before);
  }

  if (::geteuid() != 0) {
    std::cout << "skipped the read-only database: only the superuser can run idehost as another user\n";
    return;
  }
  writeFile(unit, source);
  // The other user saves the unit beside the store, which they may read only.
  ::chmod(sandbox.root().c_str(), 01777);
  for (const std::string& folder : {sandbox.root() + "/config", sandbox.root() + "/config/quillomate"})
    ::chmod(folder.c_str(), 0755);
  ASSERT_EQ(::chown(unit.c_str(), 12345, 12345), 0);
  ::chmod(db.c_str(), 0444);
  std::string before = readFile(db);
  Outcome r = idehost({unit}, [] {
    if (::setgid(12345) != 0 || ::setuid(12345) != 0) ::_exit(125);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(unit), formatted);
  EXPECT_EQ(readFile(db), before);
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A lone CR is white space to the engine but ends a line for the user: the
// ones after the last token are kept, so such a file comes back unchanged.
TEST_F(IdehostTest, LoneCarriageReturnsAfterTheLastTokenAreKept) {
  const std::vector<std::string> sources = {
      "program P;\rbegin\ra:=1;\rend.\r",
      "program P;\rbegin\ra:=1;\rend.\r\r",
      "program P;\rbegin\ra:=1;\rend.  \r \r",
      "unit U;\rinterface\rimplementation\rend. { done }\r",
      "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n\r",
  };
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < sources.size(); ++i) paths.push_back(file("u" + std::to_string(i) + ".pas", sources[i]));
  Outcome r = idehost(paths);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "idehost: 0 formatted, 5 unchanged, 0 refused\n");
  for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(readFile(paths[i]), sources[i]) << i;
}

TEST_F(IdehostTest, AfterTwoDashesEveryArgumentIsAFile) {
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n", formatted = "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n";
  std::string real = file("real.pas", source), help = file("-h", source), dashes = file("--", source);
  Outcome r = idehost({"--", real, "-h", "--"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "idehost: 3 formatted, 0 unchanged, 0 refused\n");
  for (const auto& path : {real, help, dashes}) EXPECT_EQ(readFile(path), formatted) << path;
}

TEST_F(IdehostTest, AFileNameWithALineBreakIsQuoted) {
  std::string path = file("two\nlines.pas", "program P;\r\nbegin\r\n  a := (1;\r\nend.\r\n");
  Outcome r = idehost({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err).at(0), "\"" + sandbox.root() + "/two\\nlines.pas\":") << r.err;
}

TEST_F(IdehostTest, AFileSizeLimitRefusesTheFileAndTheRunGoesOn) {
  std::string small = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  const std::string large = program(200000);
  std::string big = file("d/big.pas", large), little = file("d/little.pas", small);
  Outcome r = idehost({big, little}, [] {
    struct rlimit limit {
      100000, 100000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, big + ":\nDelphi 2: Cannot write file " + big + ": File too large.\n" +
                       "idehost: 1 formatted, 0 unchanged, 1 refused\n");
  EXPECT_EQ(readFile(big), large);
  EXPECT_EQ(readFile(little), "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.root() + "/d"), {}), 2);
}

TEST_F(IdehostTest, TooLittleMemoryForTheFormattedTextIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  // Which limit leaves the host short of room for the formatted text
  // depends on the build: a range of them is tried, and each refusal by the
  // host must name its reason.
  const std::string large = program(5000000);
  const std::string hostRefused = "System Error. The host did not accept the formatted text.\n";
  int hostShort = 0;
  for (rlim_t kilobytes = 100000; kilobytes >= 15000; kilobytes -= 5000) {
    SCOPED_TRACE(kilobytes);
    std::string big = file("d/big.pas", large);
    Outcome r = idehost({big}, [kilobytes] {
      struct rlimit limit {
        kilobytes << 10, kilobytes << 10
      };
      ::setrlimit(RLIMIT_AS, &limit);
    });
    if (r.err.find(hostRefused) == std::string::npos) continue;
    ++hostShort;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(hostRefused + "Delphi 2: The formatted text could not be taken: not enough memory. The editor "
                                       "text is left as it was.\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(readFile(big) == large);
  }
  EXPECT_GT(hostShort, 0) << "no limit left the host short of room for the formatted text";
}

// Under any address-space limit a file is either formatted whole or left
// as it was, under each of its names; one whose formatted text cannot be
// put into the editor is refused with the reason in words. Deep nesting
// makes a small source a large formatted text, so that many limits leave
// room for the engine but not for the hand-over; which ones depends on the
// build, so a range is tried.
TEST_F(IdehostTest, UnderAnAddressSpaceLimitAFileIsFormattedWholeOrLeftAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  std::string source = "program P;\nbegin\n";
  for (int i = 0; i < 3000; ++i) source += "begin\n";
  for (int i = 0; i < 3000; ++i) source += "end;\n";
  source += "end.\n";
  const std::string small = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  std::string deep = file("d/deep.pas", source);
  ASSERT_EQ(idehost({deep}).status, 0);
  const std::string formatted = readFile(deep);
  ASSERT_GT(formatted.size(), 20u << 20);
  const std::string handOver =
      deep + ":\nDelphi 2: The formatted text could not be handed to the editor: not enough memory. The editor text is "
             "left as it was.\n";
  int handOverRefused = 0, wholeFormatted = 0;
  for (rlim_t kilobytes = 40000; kilobytes <= 120000; kilobytes += 8000) {
    SCOPED_TRACE(kilobytes);
    file("d/deep.pas", source);
    std::string link = sandbox.root() + "/d/link.pas";
    std::filesystem::remove(link);
    ASSERT_EQ(::link(deep.c_str(), link.c_str()), 0);
    std::string other = file("d/small.pas", small);
    Outcome r = idehost({deep, other}, [kilobytes] {
      struct rlimit limit {
        kilobytes << 10, kilobytes << 10
      };
      ::setrlimit(RLIMIT_AS, &limit);
    });
    std::string now = readFile(deep);
    EXPECT_TRUE(readFile(link) == now) << "the file's two names differ";
    EXPECT_EQ(r.err.find("std::"), std::string::npos) << r.err;
    if (now == formatted) {
      ++wholeFormatted;
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    ASSERT_TRUE(now == source) << "neither formatted whole nor left as it was: " << now.size() << " bytes";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).back(), "idehost: 1 formatted, 0 unchanged, 1 refused") << "the run goes on after it";
    if (r.err.rfind(handOver, 0) == 0) {
      ++handOverRefused;
      EXPECT_EQ(r.err, handOver + "idehost: 1 formatted, 0 unchanged, 1 refused\n");
    }
  }
  EXPECT_GT(handOverRefused, 0) << "no limit left the editor short of room for the formatted text";
  EXPECT_GT(wholeFormatted, 0) << "no limit left room to format";
}

TEST_F(IdehostTest, WhatAKilledSaveLeftIsRemovedOrNamed) {
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n", formatted = "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n";
  // A backup of the old text: the file is refused while it exists.
  std::string path = file("d/Unit1.pas", source), other = file("d/Unit2.pas", source);
  std::string backup = file("d/Unit1.pas.idehost-backup", "program P;");
  // A new file of a save by rename: removed, even where nothing is saved.
  std::string same = file("d/Unit3.pas", formatted);
  std::string temp = file("d/.Unit3.pas.idehost-tmp", "program");
  Outcome r = idehost({path, other, same});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path + ":\nidehost: not formatted: an earlier save was interrupted and left the old text in " + backup +
                       "; compare it with the file, then remove it\n" + "idehost: 1 formatted, 1 unchanged, 1 refused\n");
  EXPECT_EQ(readFile(path), source);
  EXPECT_EQ(readFile(backup), "program P;");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(IdehostTest, AStopSignalEndsTheRunAfterTheFileWhoseTurnItIs) {
  const std::string source = program(30000);
  // A signal waiting when the run starts: nothing is formatted.
  {
    std::string a = file("early/a.pas", source), b = file("early/b.pas", source);
    Outcome r = idehost({a, b}, [] {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, SIGINT);
      ::sigprocmask(SIG_BLOCK, &held, nullptr);
      ::raise(SIGINT);
    });
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err, "idehost: stopped by SIGINT: " + a + " and the 1 file after it are left as they were\n" +
                         "idehost: 0 formatted, 0 unchanged, 2 refused\n");
    EXPECT_EQ(readFile(a), source);
    EXPECT_EQ(readFile(b), source);
  }
  // In the middle of a run, for each of the signals that ask a program to stop.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::string folder = sandbox.root() + "/run" + std::to_string(signal);
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) files.push_back(file("run" + std::to_string(signal) + "/u" + std::to_string(i) + ".pas", source));
    pid_t pid = start(files);
    // Once the first file is saved, the run is under way.
    for (int i = 0; i < 20000 && readFile(files[0]) == source; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::kill(pid, signal);
    Outcome r = finish(pid);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    long saved = std::count_if(files.begin(), files.end(), [&](const std::string& f) { return readFile(f) != source; });
    EXPECT_GE(saved, 1);
    EXPECT_LT(saved, 300) << "the run ended before the signal came";
    auto l = lines(r.err);
    ASSERT_EQ(l.size(), 2u) << r.err;
    std::string name = std::string("SIG") + sigabbrev_np(signal);
    EXPECT_EQ(l[0], "idehost: stopped by " + name + ": " + files[static_cast<std::size_t>(saved)] + " and the " +
                        std::to_string(299 - saved) + " files after it are left as they were");
    // The files left as they were count as refused.
    EXPECT_EQ(l[1], "idehost: " + std::to_string(saved) + " formatted, 0 unchanged, " + std::to_string(300 - saved) +
                        " refused");
    // Every file holds its old text or the whole formatted one, and nothing
    // of the saves is left beside them.
    std::string formatted = readFile(files[0]);
    for (const auto& f : files) {
      std::string text = readFile(f);
      EXPECT_TRUE(text == source || text == formatted) << f;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 300);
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

// Under an address-space limit, a file of a many-file run formats wherever
// it formats alone: the files before it leave nothing behind. The deep file
// needs its whole stack; the files before it need the heap.
TEST_F(IdehostTest, UnderAnAddressSpaceLimitAFileFormatsInARunWhereItFormatsAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  // The else part's if keeps the chain's level, so the output stays small.
  ASSERT_TRUE(platform::registry::Key::create(settings::store::kHive, std::string(settings::store::kRoot) +
                                                                          "\\Settings\\Default\\Constructs\\If")
                  ->setSubkeyDefault("Indents\\Else\\SingleLine", "0"));
  std::string deep = "program P;\r\nbegin\r\nif a = 0 then x := 0\r\n";
  for (int i = 1; i < 24000; ++i) deep += "else if a = " + std::to_string(i) + " then x := " + std::to_string(i) + "\r\n";
  deep += "else x := -1;\r\nend.\r\n";
  std::string small = "program P;\r\n{ " + std::string(200, 'c') + " }\r\nbegin\r\n";
  for (int i = 0; i < 200; ++i) small += "a:=Values[" + std::to_string(i) + "];\r\n";
  small += "end.\r\n";
  auto underLimit = [&](long kilobytes, const std::vector<std::string>& files) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < files.size(); ++i) args.push_back(file("limit/f" + std::to_string(i) + ".pas", files[i]));
    return idehost(args, [kilobytes] {
      struct rlimit limit {
        static_cast<rlim_t>(kilobytes) << 10, static_cast<rlim_t>(kilobytes) << 10
      };
      ::setrlimit(RLIMIT_AS, &limit);
    });
  };
  // The least address space, to a megabyte, in which the deep file formats alone.
  long fails = 16 << 10, formats = 1 << 20;
  ASSERT_EQ(underLimit(formats, {deep}).status, 0);
  while (formats - fails > 1024) {
    long mid = (fails + formats) / 2;
    (underLimit(mid, {deep}).status == 0 ? formats : fails) = mid;
  }
  std::vector<std::string> run(30, small);
  run.push_back(deep);
  Outcome r = underLimit(formats + 1024, run);
  EXPECT_EQ(r.status, 0) << formats << " KB: " << r.err;
  EXPECT_EQ(r.err, "idehost: 31 formatted, 0 unchanged, 0 refused\n");
}

// Whether a file formats under an address-space limit: a large file that
// nests little needs a small stack, so it formats alone and after other
// files alike, and once it formats, every larger limit formats it too.
// Which limits show it depends on the build: a range is tried.
TEST_F(IdehostTest, UnderAnAddressSpaceLimitALargeFileFormatsAloneAndInARunAlikeAndMoreRoomNeverRefusesIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  const std::string large = program(160000), small = program(20000);
  auto formats = [&](long kilobytes, const std::vector<const std::string*>& sources) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < sources.size(); ++i)
      args.push_back(file("room/f" + std::to_string(i) + ".pas", *sources[i]));
    Outcome r = idehost(args, [kilobytes] {
      struct rlimit limit {
        static_cast<rlim_t>(kilobytes) << 10, static_cast<rlim_t>(kilobytes) << 10
      };
      ::setrlimit(RLIMIT_AS, &limit);
    });
    return r.status == 0 && readFile(args.back()) != *sources.back();
  };
  long firstAlone = 0;
  for (long kilobytes = 12000; kilobytes <= 72000; kilobytes += 1500) {
    SCOPED_TRACE(kilobytes);
    const bool alone = formats(kilobytes, {&large});
    if (alone && !firstAlone) firstAlone = kilobytes;
    EXPECT_TRUE(alone || !firstAlone) << "formats at " << firstAlone << " KB, refused at " << kilobytes << " KB";
    if (alone) {
      EXPECT_TRUE(formats(kilobytes, {&small, &small, &large})) << "formats alone, refused after two files";
    }
  }
  EXPECT_GT(firstAlone, 0) << "formats at no limit tried";
}

// A source past the nesting limit is named as such under any limit that
// leaves room for its tokens, not taken for a lack of memory: in every shape
// of nesting, whatever its tokens and constructs cost for a level.
TEST_F(IdehostTest, UnderAnAddressSpaceLimitASourcePastTheNestingLimitIsNamedAsNestedTooDeeply) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  auto repeat = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  const std::string vars = "program p;\r\nvar a: boolean; b: integer;\r\nbegin\r\n";
  // Each a level past the limit: a block or an else-if arm takes two levels,
  // a case, an array type or a routine three.
  const struct {
    const char* shape;
    std::string source;
  } cases[] = {
      {"nested blocks", "program p; begin\r\n" + repeat("begin\r\n", 25001) + repeat("end;\r\n", 25001) + "end.\r\n"},
      {"an else-if chain",
       vars + "if a then b := 1\r\n" + repeat("else if a then b := 1\r\n", 25001) + ";\r\nend.\r\n"},
      {"nested case statements",
       vars + repeat("case a of 1:\r\n", 16667) + "b := 1;\r\n" + repeat("end;\r\n", 16667) + "end.\r\n"},
      {"nested array types", "program p;\r\ntype t = " + repeat("array[1..2] of\r\n", 16667) + "integer;\r\nbegin\r\nend.\r\n"},
      {"nested routines",
       "program p;\r\n" + repeat("procedure q;\r\n", 16667) + repeat("begin\r\nend;\r\n", 16667) + "begin\r\nend.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (long kilobytes = 40000; kilobytes <= 160000; kilobytes += 5000) {
      SCOPED_TRACE(kilobytes);
      std::string path = file("deep.pas", c.source);
      Outcome r = idehost({path}, [kilobytes] {
        struct rlimit limit {
          static_cast<rlim_t>(kilobytes) << 10, static_cast<rlim_t>(kilobytes) << 10
        };
        ::setrlimit(RLIMIT_AS, &limit);
      });
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(">, constructs nested too deeply."), std::string::npos) << r.err;
    }
  }
}

std::string repeat(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Under a limit that counts the engine's reserved stack, each way of nesting
// formats exactly as with no limit, to the byte, however well the pass that
// sizes the stack judges it: a stack found too small costs another try.
TEST_F(IdehostTest, UnderALimitOfReservedMemoryEachWayOfNestingFormatsAsWithNoLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  const std::string program = "program p;\r\nbegin\r\n";
  const struct {
    const char* shape;
    std::string source;
  } cases[] = {
      {"variant records of two variants",
       "program p;\ntype t = record case integer of 1: (\n" +
           repeat("c: record case integer of 1: (x: integer); 2: (\n", 24) + "e: integer" + repeat("); end;\n", 24) +
           "); end;\nbegin\nend.\n"},
      {"end in a second branch",
       program + repeat("begin begin {$IFDEF X} end; {$ELSE} end; {$ENDIF}\r\n", 20) + "x;\r\n" +
           repeat("end;\r\n", 20) + "end.\r\n"},
      {"until in a second branch",
       program + repeat("repeat repeat {$IFNDEF X} until a; {$ELSE} until a; {$ENDIF}\r\n", 20) + "x;\r\n" +
           repeat("until a;\r\n", 20) + "end.\r\n"},
      {"external and forward as names",
       "program p;\r\n" + repeat("procedure a;\r\nvar external: integer; forward: integer;\r\n", 12) +
           repeat("begin end;\r\n", 12) + "begin\r\nend.\r\n"},
      {"asm labels", program + repeat("begin asm jmp @@end; @@end: end;\r\n", 39) + "x;\r\n" +
                         repeat("end;\r\n", 39) + "end.\r\n"},
      {"nested blocks", program + repeat("begin\r\n", 1000) + "x;\r\n" + repeat("end;\r\n", 1000) + "end.\r\n"},
      {"an else-if chain", program + "if a then b := 1\r\n" + repeat("else if a then b := 1\r\n", 1000) + ";\r\nend.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::string path = file("shape.pas", c.source);
    const Outcome free = idehost({path});
    ASSERT_EQ(free.status, 0) << free.err;
    const std::string formatted = readFile(path);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
      SCOPED_TRACE(resource == RLIMIT_AS ? "ulimit -v" : "ulimit -d");
      file("shape.pas", c.source);
      Outcome r = idehost({path}, [resource] {
        struct rlimit limit {
          rlim_t{4} << 30, rlim_t{4} << 30
        };
        ::setrlimit(resource, &limit);
      });
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(readFile(path) == formatted);
    }
  }
}

// A data-segment limit (`ulimit -d`) counts the engine's reserved stack as
// an address-space limit does: the stack is sized from the source there
// too, so a large file that nests little formats well below the room of a
// stack for the nesting limit, and every larger limit formats it as well.
TEST_F(IdehostTest, UnderADataSegmentLimitALargeFileThatNestsLittleNeedsASmallStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  const std::string large = program(160000);
  long firstFormats = 0;
  for (long kilobytes = 4000; kilobytes <= 24000; kilobytes += 2000) {
    SCOPED_TRACE(kilobytes);
    const std::string path = file("data/large.pas", large);
    Outcome r = idehost({path}, [kilobytes] {
      struct rlimit limit {
        static_cast<rlim_t>(kilobytes) << 10, static_cast<rlim_t>(kilobytes) << 10
      };
      ::setrlimit(RLIMIT_DATA, &limit);
    });
    const bool formats = r.status == 0 && readFile(path) != large;
    if (formats && !firstFormats) firstFormats = kilobytes;
    EXPECT_TRUE(formats || !firstFormats) << "formats at " << firstFormats << " KB, refused at " << kilobytes << " KB";
  }
  // The stack for the nesting limit alone is over 16 MB.
  EXPECT_GT(firstFormats, 0);
  EXPECT_LT(firstFormats, 16000);
}

// The system reads "link/../U.pas" in the folder above the one the link
// points to, not beside the link: every step works on that file and names it.
TEST_F(IdehostTest, APathWithDotDotAfterALinkIsTheFileTheSystemOpens) {
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n", formatted = "program P;\r\nbegin\r\n   a:=1;\r\nend.\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> projFiles, otherFiles;  // each holds `source`
    int status;
    std::string err;  // "@" stands for the case's folder
  };
  const std::vector<Case> cases = {
      {"both folders hold the unit", {"U.pas"}, {"U.pas"}, 0, ""},
      {"only the folder above the link's target holds it", {}, {"U.pas"}, 0, ""},
      {"a backup beside the link's side only", {"U.pas", "U.pas.idehost-backup"}, {"U.pas"}, 0, ""},
      {"a backup beside the file the system opens",
       {"U.pas"},
       {"U.pas", "U.pas.idehost-backup"},
       1,
       "link/../U.pas:\nidehost: not formatted: an earlier save was interrupted and left the old text in "
       "@/other/U.pas.idehost-backup; compare it with the file, then remove it\n"},
      {"only beside the link", {"U.pas"}, {}, 1,
       "link/../U.pas:\nDelphi 2: Cannot open file @/other/U.pas: No such file or directory.\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = "case" + std::to_string(n++);
    std::string root = sandbox.root() + "/" + folder;
    std::filesystem::create_directories(root + "/proj");
    std::filesystem::create_directories(root + "/other/sub");
    std::filesystem::create_symlink("../other/sub", root + "/proj/link");
    for (const auto& f : c.projFiles) file(folder + "/proj/" + f, source);
    for (const auto& f : c.otherFiles) file(folder + "/other/" + f, source);
    std::string proj = root + "/proj";
    Outcome r = idehost({"link/../U.pas"}, [proj] {
      if (::chdir(proj.c_str()) != 0) ::_exit(126);
    });
    std::string err = c.err;
    for (std::size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, root);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, err);
    bool formats = c.status == 0;
    if (!c.otherFiles.empty()) {
      EXPECT_EQ(readFile(root + "/other/U.pas"), formats ? formatted : source);
    }
    if (!c.projFiles.empty()) {
      EXPECT_EQ(readFile(root + "/proj/U.pas"), source);
    }
  }
}

// Under nohup (or any caller that ignores a signal), the signal stays ignored.
TEST_F(IdehostTest, AStopSignalTheCallerIgnoresIsIgnored) {
  const std::string source = program(30000);
  const int count = 100;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
      files.push_back(file("ignored" + std::to_string(signal) + "/u" + std::to_string(i) + ".pas", source));
    pid_t pid = start(files, [signal] { ::signal(signal, SIG_IGN); });
    for (int i = 0; i < 20000 && readFile(files[0]) == source; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::kill(pid, signal);
    long done = std::count_if(files.begin(), files.end(), [&](const std::string& f) { return readFile(f) != source; });
    EXPECT_LT(done, count) << "the run ended before the signal came";
    Outcome r = finish(pid);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "idehost: " + std::to_string(count) + " formatted, 0 unchanged, 0 refused\n");
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const std::string& f) { return readFile(f) != source; }), count);
  }
}

// After a stop signal idehost dies by it, as a shell expects of a program it
// runs: a loop around idehost stops at Ctrl-C like a loop around any program.
TEST_F(IdehostTest, AStopSignalEndsIdehostByThatSignal) {
  const std::string source = program(30000);
  auto tree = [&](const std::string& folder, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(file(folder + "/u" + std::to_string(i) + ".pas", source));
    return files;
  };
  auto awaitFirstSave = [&](const std::string& path) {
    for (int i = 0; i < 20000 && readFile(path) == source; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    auto files = tree("direct" + std::to_string(signal), 100);
    // A core limit that would let SIGQUIT's default action write a core;
    // the signal as a terminal leaves it, whatever runs the tests.
    pid_t pid = start(files, [signal] {
      struct rlimit unlimited {
        RLIM_INFINITY, RLIM_INFINITY
      };
      ::setrlimit(RLIMIT_CORE, &unlimited);
      ::signal(signal, SIG_DFL);
    });
    awaitFirstSave(files[0]);
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(WCOREDUMP(status));
    auto l = lines(readFile(sandbox.root() + "/stderr"));
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().rfind("idehost: ", 0), 0u);
    EXPECT_NE(l.back().find(" formatted, "), std::string::npos) << l.back();
  }

  auto first = tree("loop/one", 100), second = tree("loop/two", 3);
  std::string out = sandbox.root() + "/loop-out";
  pid_t shell = ::fork();
  if (shell == 0) {
    ::setpgid(0, 0);
    ::signal(SIGINT, SIG_DFL);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(o, 2);
    if (::chdir((sandbox.root() + "/loop").c_str()) != 0) ::_exit(126);
    ::execl("/bin/bash", "bash", "-c", "for d in one two; do \"$0\" \"$d\"/*.pas; done; echo the loop went on",
            QM_IDEHOST, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(shell, shell);
  awaitFirstSave(first[0]);
  // Ctrl-C reaches every process of the terminal's foreground group.
  ::kill(-shell, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(shell, &status, 0), shell);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << readFile(out);
  EXPECT_EQ(readFile(out).find("the loop went on"), std::string::npos) << readFile(out);
  EXPECT_TRUE(std::all_of(second.begin(), second.end(), [&](const std::string& f) { return readFile(f) == source; }));
}

// Output that no one reads does not keep a stop from ending the run
// (`idehost *.pas 2>&1 | less`, left alone, then Ctrl-C), a reader that is
// only slow still gets the last lines, and the pipe's flags, which every
// process writing to it shares, never change.
TEST_F(IdehostTest, AStopEndsTheRunWhileItsOutputWaitsForAReader) {
  std::vector<std::string> files;
  for (int i = 0; i < 400; ++i) files.push_back(file("p" + std::to_string(i) + ".pas", "program P;\nbegin\n  a := (1;\nend.\n"));
  for (bool both : {false, true}) {
    for (bool reads : {false, true}) {
      SCOPED_TRACE(both ? "standard output and error to the pipe" : "standard error to the pipe");
      SCOPED_TRACE(reads ? "a reader that starts after the stop" : "no reader");
      int pipe[2];
      ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
      // Another program's output fills the pipe to the last byte: every
      // line of idehost must wait for a reader.
      const int size = ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
      ASSERT_GT(size, 0);
      const std::string filler(static_cast<std::size_t>(size), '.');
      ASSERT_EQ(::write(pipe[1], filler.data(), filler.size()), size);
      const int flags = ::fcntl(pipe[1], F_GETFL);
      const std::string dump = sandbox.tempDir() + "source.txt";
      std::filesystem::remove(dump);
      pid_t pid = start(files, [&] {
        ::dup2(pipe[1], 2);
        if (both) ::dup2(pipe[1], 1);
      });
      // The engine's dump of the first file: its message comes next.
      for (int i = 0; i < 6000 && !std::filesystem::exists(dump); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(std::filesystem::exists(dump)) << "idehost formatted no file in a minute";
      ::kill(pid, SIGTERM);
      int status = 0;
      pid_t ended = 0;
      bool flagsChanged = false;
      std::string read;
      auto drain = [&] {
        char chunk[4096];
        pollfd any{pipe[0], POLLIN, 0};
        while (::poll(&any, 1, 0) > 0) {
          ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
          if (n <= 0) break;
          read.append(chunk, static_cast<std::size_t>(n));
        }
      };
      // A slow reader: it starts a while after the stop.
      auto readFrom = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      for (int i = 0; i < 200000 && ended == 0; ++i) {
        flagsChanged = flagsChanged || ::fcntl(pipe[1], F_GETFL) != flags;
        if (reads && std::chrono::steady_clock::now() >= readFrom) drain();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ended = ::waitpid(pid, &status, WNOHANG);
      }
      if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      EXPECT_EQ(ended, pid) << "idehost still waited 20 s after SIGTERM";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      EXPECT_FALSE(flagsChanged);
      EXPECT_EQ(::fcntl(pipe[1], F_GETFL), flags);
      if (reads) {
        drain();
        ASSERT_EQ(read.substr(0, filler.size()), filler);
        auto l = lines(read.substr(filler.size()));
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[l.size() - 2].rfind("idehost: stopped by SIGTERM: ", 0), 0u) << l[l.size() - 2];
        EXPECT_EQ(l.back().rfind("idehost: 0 formatted, 0 unchanged, ", 0), 0u) << l.back();
        EXPECT_EQ(read.back(), '\n');
      }
      ::close(pipe[0]);
      ::close(pipe[1]);
    }
  }
}

// The system call a thread waits in (/proc/PID/task/TID/syscall), -1 while it
// runs or when that cannot be read.
long waitingIn(pid_t pid, pid_t tid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return -1;
  return std::stol(text);
}

// Whether the child has ended; it is left to be waited for.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits up to `seconds` for `ready`; whether it came.
bool awaitFor(double seconds, const std::function<bool()>& ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Another program writing to the same pipe, in blocks of one page (each a
// whole block or nothing, as any write up to PIPE_BUF): it waits for room
// beside idehost and takes it whenever it can.
class OtherWriter {
 public:
  static constexpr char kByte = '\x01';
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;
  explicit OtherWriter(int fd) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string block(PIPE_BUF, kByte);
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::_exit(0);
    }
  }
  ~OtherWriter() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Whether it waits for room.
  bool waits() const { return waitingIn(pid_, pid_) == SYS_write; }

 private:
  pid_t pid_ = -1;
};

// A pipe of one page that another program keeps full, with idehost's
// standard output and error on it.
struct SharedPipe {
  SharedPipe() {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, PIPE_BUF), PIPE_BUF);
    flags = ::fcntl(fds[1], F_GETFL);
  }
  ~SharedPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Reads what the pipe holds now, at most `most` bytes.
  std::string take(std::size_t most) {
    std::string got;
    char chunk[PIPE_BUF];
    pollfd any{fds[0], POLLIN, 0};
    while (got.size() < most && ::poll(&any, 1, 0) > 0) {
      ssize_t n = ::read(fds[0], chunk, std::min(sizeof chunk, most - got.size()));
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  int fds[2] = {-1, -1};
  int flags = 0;
};

// Another program writing to the pipe can take the room that idehost's poll
// found before idehost's write comes (`idehost *.pas 2>&1 | less` beside a
// `yes` on the same pipe, the reader taking a page now and then and then
// nothing): a stop still ends the run once the last lines have had their
// time, and the pipe's flags stay. Also where no signal may be queued
// (`ulimit -i 0`), which leaves idehost without its write timer.
TEST_F(IdehostTest, AStopEndsTheRunWhenAnotherWriterTakesTheRoomItsWriteWaitedFor) {
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back(file("w" + std::to_string(i) + ".pas", "program P;\nbegin\n  a := (1;\nend.\n"));
  for (bool queued : {true, false}) {
    SCOPED_TRACE(queued ? "signals may be queued" : "no signal may be queued");
    SharedPipe pipe;
    // Three of them, so that one waits beside idehost whenever a page is
    // taken, whichever of them wrote last.
    OtherWriter others[3]{OtherWriter(pipe.fds[1]), OtherWriter(pipe.fds[1]), OtherWriter(pipe.fds[1])};
    auto othersWait = [&] { return std::all_of(std::begin(others), std::end(others), [](auto& o) { return o.waits(); }); };
    ASSERT_TRUE(awaitFor(60, othersWait));
    pid_t pid = start(files, [&] {
      ::dup2(pipe.fds[1], 1);
      ::dup2(pipe.fds[1], 2);
      if (!queued) {
        struct rlimit none {
          0, 0
        };
        ::setrlimit(RLIMIT_SIGPENDING, &none);
      }
    });
    // Its first line waits for room.
    auto polls = [&] { return waitingIn(pid, pid) == SYS_ppoll; };
    ASSERT_TRUE(awaitFor(60, polls)) << "idehost wrote no line in a minute";
    auto ended = [&] { return hasEnded(pid); };
    // Room for one page at a time, each while all wait for it; the stop
    // comes half-way.
    std::chrono::steady_clock::time_point stopped;
    for (int round = 0; round < 16; ++round) {
      if (round == 8) {
        ::kill(pid, SIGTERM);
        stopped = std::chrono::steady_clock::now();
      }
      if (awaitFor(2, [&] { return ended() || (polls() && othersWait()); }) && !ended()) pipe.take(PIPE_BUF);
    }
    const bool endedInTime = awaitFor(30, ended);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    if (!endedInTime) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(endedInTime) << "idehost still waited 30 s after SIGTERM";
    // The last lines have 5 s; the rest is a loaded machine's.
    EXPECT_LT(took, 15) << "idehost ended " << took << " s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(::fcntl(pipe.fds[1], F_GETFL), pipe.flags);
  }
}

// Before a stop, a write that waits while another writer takes the room it
// polled for loses nothing: the reader gets every byte of idehost's output,
// in order, between the other writer's blocks.
TEST_F(IdehostTest, APipeSharedWithAnotherWriterGetsAllOfTheOutput) {
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back(file("s" + std::to_string(i) + ".pas", "program P;\nbegin\n  a := (1;\nend.\n"));
  const Outcome alone = idehost(files);
  ASSERT_EQ(alone.status, 1);
  ASSERT_EQ(lines(alone.err).size(), 41u) << alone.err;
  SharedPipe pipe;
  OtherWriter other(pipe.fds[1]);
  ASSERT_TRUE(awaitFor(60, [&] { return other.waits(); }));
  pid_t pid = start(files, [&] {
    ::dup2(pipe.fds[1], 1);
    ::dup2(pipe.fds[1], 2);
  });
  // A slow reader: a page at a time, with a pause now and then longer than
  // idehost's write waits before it looks again.
  std::string read;
  int status = 0;
  pid_t ended = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int page = 0; ended == 0 && std::chrono::steady_clock::now() < until; ++page) {
    std::this_thread::sleep_for(std::chrono::milliseconds(page % 8 == 7 ? 300 : 5));
    read += pipe.take(PIPE_BUF);
    ended = ::waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_EQ(ended, pid) << "idehost did not end in two minutes";
  read += pipe.take(16 * PIPE_BUF);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::erase(read, OtherWriter::kByte);
  EXPECT_EQ(read, alone.err);
}

// A stop signal may land on any thread that does not hold it back: on the
// second thread of the IDE 4 build (the expert's shortcut repair, which waits
// for the IDE's window) it ends the run at the next safe point all the same,
// whether the main thread is at work or waits for a reader of its output
// that never comes.
TEST_F(IdehostTest, AStopSignalThatLandsOnTheSecondThreadOfVersion4EndsTheRun) {
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) files.push_back(file("d4/u" + std::to_string(i) + ".pas", "program P; begin a:=1; end."));
  std::vector<std::string> args{"--ide-version", "4"};
  args.insert(args.end(), files.begin(), files.end());
  for (bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "the main thread waits for a reader" : "the main thread is at work");
    SharedPipe pipe;
    const std::string filler(PIPE_BUF, '.');
    ASSERT_EQ(::write(pipe.fds[1], filler.data(), filler.size()), PIPE_BUF);
    pid_t pid = start(args, [&] {
      if (waits) ::dup2(pipe.fds[1], 2);
    });
    auto otherThread = [&] {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (pid_t tid = std::stoi(task.path().filename().string()); tid != pid) return tid;
      return pid_t{0};
    };
    ASSERT_TRUE(awaitFor(60, [&] { return otherThread() != 0; })) << "no second thread in a minute";
    if (waits) {
      ASSERT_TRUE(awaitFor(60, [&] { return waitingIn(pid, pid) == SYS_ppoll; }));
    }
    pid_t second = otherThread();
    ASSERT_NE(second, 0) << "the second thread ended before the signal";
    ASSERT_EQ(::syscall(SYS_tgkill, pid, second, SIGTERM), 0);
    const bool ended = awaitFor(30, [&] { return hasEnded(pid); });
    if (!ended) ::kill(pid, SIGKILL);
    Outcome r = finish(pid);
    ASSERT_TRUE(ended) << "idehost still ran 30 s after the signal";
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    if (waits) continue;
    auto l = lines(r.err);
    ASSERT_GE(l.size(), 2u) << r.err;
    EXPECT_EQ(l[l.size() - 2].rfind("idehost: stopped by SIGTERM: ", 0), 0u) << r.err;
    EXPECT_EQ(l.back(), "idehost: 0 formatted, 0 unchanged, 300 refused") << r.err;
  }
}

// Under a small stack limit (`ulimit -s`) the run takes a stack of its own:
// what it calls (the settings database, the libraries it loads) needs more
// than such a stack holds. The arguments and the environment lie on the
// stack too, so the room left under the limit is set through the size of
// the environment, with the stack's start fixed for the test (no address
// randomisation): 20 KB less 12.5 KB of them leaves enough to reach the
// stack of its own (1 KB or more to spare here) and about 1 KB less than the
// run needs on the process's stack; 16 KB less 8.2 KB leaves about 1.5 KB to
// spare on the way to it and 1.5 KB too little for the run.
TEST_F(IdehostTest, UnderASmallStackLimitTheRunTakesAStackOfItsOwn) {
  struct Case {
    std::size_t limit;
    std::size_t onTheStack;  // arguments and environment; 0: no padding
  };
#if defined(__SANITIZE_ADDRESS__)
  // Its frames are larger, and its start needs more: the limit alone.
  const std::vector<Case> cases = {{20 * 1024, 0}};
#else
  const std::vector<Case> cases = {{20 * 1024, 12800}, {16 * 1024, 8400}};
#endif
  const int was = ::personality(0xffffffff);
  if (was == -1 || ::personality(static_cast<unsigned long>(was) | ADDR_NO_RANDOMIZE) == -1)
    GTEST_SKIP() << "address randomisation cannot be turned off here";
  ::personality(static_cast<unsigned long>(was));
  const std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit / 1024) + " KB");
    const std::string path = file("small-stack-" + std::to_string(c.limit) + ".pas", source);
    std::vector<std::string> environment;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"})
      if (const char* value = ::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    // The program's path is there twice: as the first argument and as the
    // name it was started by.
    std::size_t taken = 2 * (std::strlen(QM_IDEHOST) + 1) + path.size() + 1 + std::strlen("PAD=") + 1;
    for (const auto& e : environment) taken += e.size() + 1;
    if (c.onTheStack > 0) environment.push_back("PAD=" + std::string(c.onTheStack - std::min(taken, c.onTheStack), 'x'));
    Outcome r = idehost({path}, [&] {
      ::clearenv();
      for (auto& e : environment) ::putenv(e.data());
      ::personality(static_cast<unsigned long>(was) | ADDR_NO_RANDOMIZE);
      struct rlimit limit {
        c.limit, c.limit
      };
      ::setrlimit(RLIMIT_STACK, &limit);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(path), source);
  }
}

// A link is followed when it belongs to the running user or the
// superuser, or when no other user may write its folder, whatever the
// kernel's fs.protected_symlinks says: another user's link where another
// user may write (/tmp) is not, wherever it stands in the path as given:
// the file's name, a folder before it, a folder before "..", a link inside
// a link.
TEST_F(IdehostTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a link to another user";
  const uid_t other = 1234;
  const std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  struct Case {
    std::string name;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    std::string link, target, path;  // in the shared folder; the path given
    std::string writers;             // who else may write the folder; empty: followed
  };
  // `%` stands for the victim's folder.
  const std::vector<Case> cases = {
      {"another user's link to a file", 01777, 0, other, "x.pas", "%/R.pas", "x.pas", "other users may write (mode 1777)"},
      {"the running user's link", 01777, 0, 0, "x.pas", "%/R.pas", "x.pas", ""},
      {"the folder owner's link", 01777, other, other, "x.pas", "%/R.pas", "x.pas", "that belongs to another user (uid 1234)"},
      {"another user's link to a folder on the way", 01777, 0, other, "d", "%", "d/R.pas", "other users may write (mode 1777)"},
      {"another user's link before \"..\"", 01777, 0, other, "d", "%", "d/../victim/R.pas",
       "other users may write (mode 1777)"},
      {"another user's link inside a link", 01777, 0, other, "theirs", "%/R.pas", "mine.pas",
       "other users may write (mode 1777)"},
      {"a folder without the sticky bit", 0777, 0, other, "x.pas", "%/R.pas", "x.pas", "other users may write (mode 0777)"},
      {"a folder only the superuser may write", 0755, 0, other, "x.pas", "%/R.pas", "x.pas", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string base = "links" + std::to_string(i);
    const std::string victim = file(base + "/victim/R.pas", source);
    const std::string shared = sandbox.root() + "/" + base + "/shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    std::string target = c.target;
    target.replace(target.find('%'), 1, sandbox.root() + "/" + base + "/victim");
    const std::string link = shared + "/" + c.link;
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    if (c.path == "mine.pas") {
      ASSERT_EQ(::symlink(link.c_str(), (shared + "/mine.pas").c_str()), 0);
    }
    const std::string path = shared + "/" + c.path;
    Outcome r = idehost({path});
    if (c.writers.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(readFile(victim), source);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, platform::quotedName(path) + ":\nidehost: not formatted: " + platform::quotedName(link) +
                           " is a link of another user (uid 1234) in " + platform::quotedName(shared) + ", a folder " +
                           c.writers + "; such a link is followed only in a folder no other user may write\n");
      EXPECT_EQ(readFile(victim), source);
    }
  }
}

// Under umask 002 with a group of one's own, ~/.config is 0775; a dotfiles
// manager links the settings folder from there into its own tree. The
// link is the user's: the settings are read there, and the file formats.
TEST_F(IdehostTest, ASettingsFolderLinkedByADotfilesManagerIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "the superuser's group is the one known to have no other user in it";
  const std::string home = sandbox.root() + "/home", settings = home + "/dotfiles/q/.config/quillomate";
  std::filesystem::create_directories(settings);
  ASSERT_EQ(::chmod(settings.c_str(), 0700), 0);
  std::filesystem::create_directories(home + "/.config");
  ASSERT_EQ(::chown((home + "/.config").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod((home + "/.config").c_str(), 0775), 0);
  ASSERT_EQ(::symlink("../dotfiles/q/.config/quillomate", (home + "/.config/quillomate").c_str()), 0);
  const std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  const std::string unit = file("a.pas", source);
  Outcome r = idehost({unit}, [&] {
    ::umask(002);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.c_str(), 1);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(readFile(unit), source);
  EXPECT_TRUE(std::filesystem::exists(settings + "/registry.db"));
}

// Whatever stops a run, its summary counts every file given.
TEST_F(IdehostTest, TheSummaryCountsEveryFileGiven) {
  std::string source = "program P;\r\nbegin\r\na:=1;\r\nend.\r\n";
  std::string a = file("a.pas", source), b = file("b.pas", source);
  Outcome r = idehost({"--click", "Nope", a, b});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "idehost: the Edit menu has no item \"Nope\"\nidehost: 0 formatted, 0 unchanged, 2 refused\n");
  EXPECT_EQ(readFile(a), source);
  EXPECT_EQ(readFile(b), source);
}

// A name with a line break cannot pass for another file's header, and one
// with an escape sequence never reaches the terminal raw, in any message.
TEST_F(IdehostTest, EveryPrintedPathIsQuotedWhenItHoldsAControlCharacter) {
  std::string source = "program P;\r\nbegin\r\n";
  while (source.size() < 200000) source += "a:=1;\r\n";
  source += "end.\r\n";
  struct Case {
    std::string folder, quoted;  // the folder's name as idehost prints it
  };
  for (const auto& c : {Case{"dir\nfake.pas:", "dir\\nfake.pas:"}, Case{"t\x1b]0;owned\a", "t\\x1b]0;owned\\x07"}}) {
    SCOPED_TRACE(c.quoted);
    std::string dir = sandbox.root() + "/" + c.folder;
    std::string q = "\"" + sandbox.root() + "/" + c.quoted;
    std::string missing = dir + "/missing.pas", folder = dir + "/D.pas";
    std::filesystem::create_directories(folder);
    std::string form = file(c.folder + "/F.dfm", "object F: TF\r\nend\r\n");
    std::string big = file(c.folder + "/big.pas", source);
    std::string unreached = file(c.folder + "/unreached.pas", source);
    // A file size limit refuses the big file's save.
    Outcome r = idehost({missing, folder, form, big}, [] {
      struct rlimit limit {
        100000, 100000
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, q + "/missing.pas\":\n" +                                                     //
                         "Delphi 2: Cannot open file " + q + "/missing.pas\": No such file or directory.\n" +  //
                         q + "/D.pas\":\n" +                                                        //
                         "Delphi 2: Cannot open file " + q + "/D.pas\": Is a directory.\n" +          //
                         q + "/F.dfm\":\n" +                                                        //
                         "idehost: no unit " + q + "/F.pas\" beside this form file\n" +               //
                         q + "/big.pas\":\n" +                                                      //
                         "Delphi 2: Cannot write file " + q + "/big.pas\": File too large.\n" +       //
                         "idehost: 0 formatted, 0 unchanged, 4 refused\n");
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), [](char ch) { return ch != '\n' && static_cast<unsigned char>(ch) < 0x20; }), 0);
    EXPECT_TRUE(readFile(big) == source);

    // The stop line.
    Outcome stopped = idehost({unreached}, [] {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, SIGINT);
      ::sigprocmask(SIG_BLOCK, &held, nullptr);
      ::raise(SIGINT);
    });
    EXPECT_EQ(stopped.status, 130);
    EXPECT_EQ(stopped.err, "idehost: stopped by SIGINT: " + q + "/unreached.pas\" is left as it was\n" +
                               "idehost: 0 formatted, 0 unchanged, 1 refused\n");
  }
}

}  // namespace

namespace {

// Every key and value of both hives, as lines, for comparing states.
std::vector<std::string> storedSettings() {
  using platform::registry::Hive;
  using platform::registry::Key;
  std::vector<std::string> out;
  std::function<void(const Key&, const std::string&)> visit = [&](const Key& key, const std::string& path) {
    out.push_back(path);
    for (const auto& name : key.valueNames()) out.push_back(path + " [" + name + "] = " + key.value(name)->data);
    for (const auto& name : key.subkeyNames()) visit(*key.openSubkey(name), path + "\\" + name);
  };
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    if (auto root = Key::open(hive, "")) visit(*root, hive == Hive::CurrentUser ? "HKCU" : "HKLM");
  return out;
}

}  // namespace

// The store names another installation's folder, and idehost may not write
// it (read-only to its owner, or another program holds its write lock): the
// expert still finds this build's engine, and the stored profile is used.
TEST_F(IdehostTest, AStoreItMayNotWriteNamingAnotherInstallationFormatsWithThisOne) {
  using platform::registry::Hive;
  using platform::registry::Key;
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can run idehost as another user";
  sandbox.shareWithOtherUsers();
  std::string db = sandbox.root() + "/config/quillomate/registry.db";
  std::string source = "program P;\nbegin\na:=1;\nend.\n", formatted = "program P;\nbegin\n     a:=1;\nend.\n";
  ASSERT_TRUE(Key::create(Hive::LocalMachine, "Software\\Idehost\\2.0")->setString("RootDir", "/opt/old-install"));
  ASSERT_TRUE(Key::create(settings::store::kHive, settings::store::kRoot)
                  ->setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "5"));
  const auto stored = storedSettings();
  platform::registry::reopen();
  for (const std::string& folder : {sandbox.root(), sandbox.root() + "/config", sandbox.root() + "/config/quillomate"}) {
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
  }
  ASSERT_EQ(::chown(db.c_str(), 12345, 12345), 0);
  auto asOwner = [] {
    if (::setgid(12345) != 0 || ::setuid(12345) != 0) ::_exit(125);
  };
  struct Case {
    const char* what;
    mode_t mode;
    const char* lock;
  };
  for (const auto& c : {Case{"read-only to its owner", 0444, nullptr},
                        Case{"another program's write lock", 0600, "BEGIN IMMEDIATE"}}) {
    SCOPED_TRACE(c.what);
    std::string first = file(std::string("a") + std::to_string(c.mode) + ".pas", source);
    std::string second = file(std::string("b") + std::to_string(c.mode) + ".pas", source);
    for (const auto& path : {first, second}) ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    ::chmod(db.c_str(), c.mode);
    std::optional<testing_support::ForeignLock> lock;
    if (c.lock) {
      lock.emplace(c.lock);
      ASSERT_TRUE(lock->held());
    }
    Outcome r = idehost({first, second}, asOwner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "idehost: 2 formatted, 0 unchanged, 0 refused\n");
    EXPECT_EQ(readFile(first), formatted);
    EXPECT_EQ(readFile(second), formatted);
    if (lock) lock->release();
    ::chmod(db.c_str(), 0600);
    // Read by its owner: the superuser reads no store of another user.
    pid_t reader = ::fork();
    if (reader == 0) {
      asOwner();
      platform::registry::reopen();
      ::_exit(storedSettings() == stored ? 0 : 1);
    }
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the store changed";
  }
}

// A formatting run reads the store and writes nothing to it, whatever keys
// it lacks: missing values are the engine's and the expert's defaults.
TEST_F(IdehostTest, FormattingWritesNothingToTheStore) {
  using platform::registry::Hive;
  using platform::registry::Key;
  namespace store = settings::store;
  std::string source = "program P;\nbegin\na:=1;\nend.\n", formatted = "program P;\nbegin\n   a:=1;\nend.\n";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  for (const auto& c : {Case{"a new store, after the Edit menu was listed",
                             [&] { ASSERT_EQ(idehost({"--menu"}).status, 0); }},
                        Case{"a store without the profile",
                             [&] { ASSERT_TRUE(options().setString(names::kRavaradeShortCut, "Ctrl+Alt+B")); }},
                        Case{"LastUser naming a missing profile", [&] {
                               ASSERT_TRUE(Key::create(store::kHive, store::kRoot)
                                               ->setSubkeyDefault(store::kLastUserPath, "Ghost"));
                             }}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(sandbox.root() + "/config/quillomate");
    platform::registry::reopen();
    c.make();
    platform::registry::reopen();
    const auto before = storedSettings();
    std::string first = file("a.pas", source), second = file("b.pas", source);
    Outcome r = idehost({first, second});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(first), formatted);
    EXPECT_EQ(storedSettings(), before);
    // Nor does one while another program holds the write lock.
    writeFile(first, source);
    {
      testing_support::ForeignLock lock("BEGIN IMMEDIATE");
      ASSERT_TRUE(lock.held());
      Outcome locked = idehost({first, second});
      EXPECT_EQ(locked.status, 0) << locked.err;
      EXPECT_EQ(locked.err, "idehost: 1 formatted, 1 unchanged, 0 refused\n");
      EXPECT_EQ(readFile(first), formatted);
    }
    EXPECT_EQ(storedSettings(), before);
  }
}

namespace {

// With HOME and the XDG variables unset (env -i, some service managers),
// the settings are never taken from the shared temp folder, where another
// user may have put a store that names a program to run: without a home
// folder the run is refused and says why; with one, the store is there.
TEST_F(IdehostTest, AnEmptyEnvironmentNeverTakesSettingsFromTheSharedTempFolder) {
  using platform::registry::Hive;
  using platform::registry::Key;
  namespace fs = std::filesystem;
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as a user without an entry in the user database";
  sandbox.shareWithOtherUsers();
  // uid 1234's store, with a program of theirs on the shortcut run below.
  const std::string planted = sandbox.root() + "/planted", ran = sandbox.root() + "/w/ran";
  const std::string program = sandbox.root() + "/theirs.sh";
  writeFile(program, "#!/bin/sh\n: > " + ran + "\n");
  ::chmod(program.c_str(), 0755);
  ::setenv("XDG_CONFIG_HOME", planted.c_str(), 1);
  platform::registry::reopen();
  auto theirs = Key::create(settings::store::kHive, std::string(settings::store::kRoot) + "\\Options");
  ASSERT_TRUE(theirs && theirs->setString(names::kOptionsPath, program) &&
              theirs->setString(names::kOptionsShortCut, "Ctrl+Alt+B") &&
              theirs->setString(names::kRavaradeShortCut, "Ctrl+Alt+F12"));
  platform::registry::reopen();
  ::setenv("XDG_CONFIG_HOME", (sandbox.root() + "/config").c_str(), 1);
  for (const std::string& path : {planted, planted + "/quillomate", planted + "/quillomate/registry.db"}) {
    ASSERT_EQ(::chown(path.c_str(), 1234, 1234), 0);
    ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644);
  }
  // It is put where the settings would have been looked for, in this run's
  // view of the file system only.
  const std::string shared = "/tmp/.config";
  bool madeMountPoint = ::mkdir(shared.c_str(), 0755) == 0;
  const std::string source = "program P;\nbegin\na:=1;\nend.\n", formatted = "program P;\nbegin\n   a:=1;\nend.\n";
  const std::string work = sandbox.root() + "/w", home = sandbox.root() + "/home";
  for (const std::string& folder : {work, home}) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
    ::chmod(folder.c_str(), 0700);
  }
  struct Case {
    const char* what;
    std::optional<std::string> home;
    int status;
    std::string err;
  };
  for (const Case& c : {Case{"no home folder", std::nullopt, 1,
                             "idehost: cannot open the settings database: no folder can hold it: XDG_CONFIG_HOME is not "
                             "set, HOME is not set, and the user database has no entry for uid 4321\n"},
                        Case{"HOME", home, 0, ""}}) {
    SCOPED_TRACE(c.what);
    std::string unit = work + "/a.pas";
    writeFile(unit, source);
    ASSERT_EQ(::chown(unit.c_str(), 4321, 4321), 0);
    Outcome r = idehost({"--key", "Ctrl+Alt+B", unit}, [&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(planted.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0)
        ::_exit(124);
      ::clearenv();
      if (c.home) ::setenv("HOME", c.home->c_str(), 1);
      if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(125);
    });
    if (r.status == 124) {
      if (madeMountPoint) ::rmdir(shared.c_str());
      GTEST_SKIP() << "no bind mounts here";
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readFile(unit), c.status == 0 ? formatted : source);
    EXPECT_FALSE(fs::exists(ran)) << "their program ran";
  }
  if (madeMountPoint) ::rmdir(shared.c_str());
  struct stat st {};
  ASSERT_EQ(::stat((home + "/.config/quillomate").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, 4321u);
}

}  // namespace

namespace {

// A formatting run leaves the store's companions as it found them: the log
// and lock file it opens go with it, also when a signal stops the run.
TEST_F(IdehostTest, AFormattingRunLeavesNoLogOrLockFileOfTheStore) {
  namespace fs = std::filesystem;
  const std::string db = sandbox.root() + "/config/quillomate/registry.db";
  ASSERT_TRUE(options().setString(names::kRavaradeShortCut, "Ctrl+Alt+B"));
  platform::registry::reopen();
  ASSERT_TRUE(fs::exists(db));
  std::string unit = file("a.pas", "program P;\nbegin\na:=1;\nend.\n");
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped by a signal" : "to its end");
    Outcome r = idehost({unit}, [stopped] {
      if (!stopped) return;
      // Waiting when the run starts: it stops once the store is open.
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, SIGTERM);
      ::sigprocmask(SIG_BLOCK, &held, nullptr);
      ::raise(SIGTERM);
    });
    EXPECT_EQ(r.status, stopped ? 128 + SIGTERM : 0) << r.err;
    EXPECT_FALSE(fs::exists(db + "-wal"));
    EXPECT_FALSE(fs::exists(db + "-shm"));
  }
}

}  // namespace

namespace {

// After a parse error the engine dumps the source to source.txt in the temp
// folder, which every user shares: whatever another user put at that name
// is left as it is and not waited on, and the dump is skipped and said.
TEST_F(IdehostTest, WhatHoldsTheDumpsNameIsLeftAloneAndTheDumpSkipped) {
  namespace fs = std::filesystem;
  sandbox.shareWithOtherUsers();  // uid 1234 makes some of the files
  ::setenv("XDG_STATE_HOME", (sandbox.root() + "/state").c_str(), 1);
  const std::string shared = sandbox.root() + "/t/", dump = shared + "source.txt", victim = sandbox.root() + "/victim";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  const std::string source = "program P;\nbegin\n  a := (1;\nend.\n";
  const std::string unit = file("p.pas", source);
  auto asStranger = [](const std::function<void()>& make) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(1234) != 0 || ::setuid(1234) != 0) ::_exit(2);
      make();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string why;  // empty: the dump is written
    bool stranger;
  };
  for (const Case& c : {Case{"nothing", [] {}, "", false},
                        Case{"a FIFO of another user", [&] { asStranger([&] { ::mkfifo(dump.c_str(), 0666); }); },
                             "it is a FIFO", true},
                        Case{"a file of another user that anyone may write",
                             [&] {
                               asStranger([&] {
                                 writeFile(dump, "theirs");
                                 ::chmod(dump.c_str(), 0666);
                               });
                             },
                             "it belongs to another user (uid 1234)", true},
                        Case{"a symbolic link",
                             [&] {
                               writeFile(victim, "precious");
                               ::symlink(victim.c_str(), dump.c_str());
                             },
                             "it is a symbolic link", false}}) {
    SCOPED_TRACE(c.what);
    if (c.stranger && ::geteuid() != 0) continue;
    ::unlink(dump.c_str());
    c.make();
    struct stat before {};
    ::lstat(dump.c_str(), &before);
    std::string theirs = S_ISREG(before.st_mode) ? readFile(dump) : "";
    // A run that waits is ended by the alarm.
    Outcome r = idehost({unit}, [&] {
      ::setenv("TMPDIR", shared.c_str(), 1);
      ::alarm(20);
    });
    EXPECT_EQ(r.status, 1) << r.err;
    auto l = lines(r.err);
    ASSERT_EQ(l.size(), 2u) << r.err;
    EXPECT_EQ(l[1].rfind("Ravarade.dll ERROR: LINE:", 0), 0u) << r.err;
    EXPECT_EQ(readFile(unit), source);
    if (c.why.empty()) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(readFile(dump).rfind(source, 0), 0u);
      continue;
    }
    EXPECT_EQ(r.out, "unable to open output file " + dump + ": " + c.why + "; no source dump was written.\n");
    struct stat after {};
    ASSERT_EQ(::lstat(dump.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size) << "not emptied";
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(readFile(dump), theirs);
    }
    if (S_ISLNK(after.st_mode)) {
      EXPECT_EQ(readFile(victim), "precious");
    }
  }
}

}  // namespace
