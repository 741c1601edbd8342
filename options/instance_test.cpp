// One dialog per settings store: the channel between starts, and the program
// itself started twice (on Qt's offscreen platform, where its boxes go to
// standard error).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "options/instance_lock.h"
#include "options/qt_support.h"
#include "tests/test_support.h"

namespace {

using namespace options;

// Long enough for a start under the sanitizers on a loaded machine; each
// wait ends as soon as what it waits for is there.
constexpr int kPatienceMs = 120'000;

template <typename F>
bool waitUntil(F&& condition) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
       std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    QTest::qWait(10);
  }
  return condition();
}

TEST(InstanceChannel, ALaterStartLearnsWhatTheFirstIsAndAsksItForward) {
  testing_support::Sandbox sandbox;
  for (QByteArray kind : {QByteArray("dialog"), QByteArray("report")}) {
    QString path = QString::fromStdString(sandbox.root() + "/options.socket");
    InstanceChannel first(path, kind);
    EXPECT_FALSE(InstanceChannel(path, "dialog").askOther(200)) << "nobody listens yet";
    ASSERT_EQ(first.listen(), "");
    QSignalSpy raised(&first, &InstanceChannel::raiseRequested);
    // The first one answers from its event loop, while the later start waits.
    std::optional<QByteArray> answer;
    std::atomic<bool> done = false;
    std::thread later([&] {
      answer = InstanceChannel(path, "dialog").askOther(kPatienceMs);
      done = true;
    });
    waitUntil([&] { return done.load(); });
    later.join();
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(answer, kind);
  }
}

// Without /proc the lock is still taken (it is opened through the folder's
// descriptor), but the socket, named through /proc/self/fd, cannot be
// listened on: that is said, naming what is missing.
TEST(InstanceChannel, WithoutProcListeningSaysSo) {
  testing_support::Sandbox sandbox;
  ::setenv("XDG_CONFIG_HOME", (sandbox.root() + "/config").c_str(), 1);
  const std::string folder = instanceDirectory();
  ASSERT_EQ(folder, sandbox.root() + "/config/quillomate");
  const std::string socket = folder + "/options.socket";
  std::optional<int> status = testing_support::statusWithoutProc([&] {
    InstanceLock lock(folder + "/options.lock");
    if (!lock.held()) {
      std::cerr << "lock: " << lock.problem() << "\n";
      return 1;
    }
    std::string why = InstanceChannel(QString::fromStdString(socket), "dialog").listen();
    if (why == "Cannot listen on the socket " + socket +
                   ": /proc is not mounted, and the files are opened through /proc/self/fd")
      return 0;
    std::cerr << "said: " << why << "\n";
    return 1;
  });
  ::unsetenv("XDG_CONFIG_HOME");
  if (!status) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(*status, 0);
}

class Program : public ::testing::Test {
 protected:
  Program() {
    env.insert("QT_QPA_PLATFORM", "offscreen");
    useConfig(sandbox.root() + "/config");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run("first")));
  }
  ~Program() override {
    for (QProcess* p : started) {
      p->kill();
      p->waitForFinished(kPatienceMs);
      delete p;
    }
  }
  // The settings store below `config`: the lock and socket beside it.
  void useConfig(const std::string& config) {
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    folder = config + "/quillomate";
    socket = folder + "/options.socket";
  }
  std::string run(const std::string& name) {
    std::string dir = sandbox.root() + "/run-" + name;
    ::mkdir(dir.c_str(), 0700);
    return dir;
  }
  QProcess& start(const QStringList& args, const QProcessEnvironment& with) {
    auto* p = new QProcess;
    started.push_back(p);
    p->setProcessEnvironment(with);
    p->start(QStringLiteral(QM_BIN_DIR "/options"), args);
    EXPECT_TRUE(p->waitForStarted(kPatienceMs));
    return *p;
  }
  // Waits until the first start answers on its socket beside the database,
  // as a later start asks it (it comes forward then).
  void awaitListener(QProcess& first) {
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket) || first.state() == QProcess::NotRunning; }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(InstanceChannel(QString::fromStdString(socket), "dialog").askOther(kPatienceMs)) << "no answer";
  }
  // Waits for the end of a start that should end by itself.
  static bool ends(QProcess& p) { return p.waitForFinished(kPatienceMs); }
  // Reads what the start says on standard error until `wanted` is in it, or
  // it ends.
  static std::string readUntil(QProcess& p, const std::string& wanted) {
    p.setReadChannel(QProcess::StandardError);
    std::string said;
    while (said.find(wanted) == std::string::npos && p.waitForReadyRead(kPatienceMs))
      said += p.readAllStandardError().toStdString();
    return said;
  }

  testing_support::Sandbox sandbox;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::string folder, socket;
  std::vector<QProcess*> started;
};

// Whatever XDG_RUNTIME_DIR each start has, a second dialog on the same store
// brings the first forward and ends.
TEST_F(Program, OneStoreHasOneDialog) {
  QProcess& first = start({}, env);
  awaitListener(first);
  QProcessEnvironment unset = env, other = env;
  unset.remove("XDG_RUNTIME_DIR");
  other.insert("XDG_RUNTIME_DIR", QString::fromStdString(run("other")));
  for (const auto& [name, with] : {std::pair{"same", env}, std::pair{"unset", unset}, std::pair{"other", other}}) {
    SCOPED_TRACE(name);
    QProcess& second = start({}, with);
    ASSERT_TRUE(ends(second)) << "a second dialog opened";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString().find("Quillomate"), std::string::npos) << "no box";
  }
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_TRUE(std::filesystem::exists(sandbox.root() + "/config/quillomate/options.lock"));
}

// A dialog start while a report is open says so, and ends.
TEST_F(Program, ADialogStartWhileAReportIsOpenSaysSo) {
  std::string source = sandbox.root() + "/unit1.pas";
  testing_support::writeFile(source, "unit unit1;\n");
  for (const QStringList& report : {QStringList{"ENHANCEMENT"}, QStringList{"BUG,", QString::fromStdString(source)}}) {
    SCOPED_TRACE(report.join(' ').toStdString());
    QProcess& first = start(report, env);
    awaitListener(first);
    QProcess& dialog = start({}, env);
    ASSERT_TRUE(ends(dialog)) << "the dialog opened beside the report";
    EXPECT_EQ(dialog.exitCode(), 1);
    EXPECT_EQ(dialog.readAllStandardError().toStdString(),
              "Quillomate for Delphi: A bug report or an enhancement request is open. Please send it or cancel it "
              "first, then open the options again.\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(kPatienceMs);
    // The killed report's socket file stays; the next report's must be awaited.
    std::filesystem::remove(socket);
  }
}

// A report started beside an open dialog takes the lock once the dialog
// has ended: a dialog started after that meets the report, as when the
// report was first.
TEST_F(Program, AReportTakesTheLockADialogLeaves) {
  QProcess& dialog = start({}, env);
  awaitListener(dialog);
  QProcess& report = start({"ENHANCEMENT"}, env);
  // Beside the dialog, the report does not hold the lock.
  ASSERT_FALSE(report.waitForFinished(1000));
  EXPECT_EQ(testing_support::readFile(folder + "/options.lock"), "dialog\n");
  dialog.terminate();
  ASSERT_TRUE(ends(dialog));
  EXPECT_TRUE(waitUntil([&] { return testing_support::readFile(folder + "/options.lock") == "report\n"; }));
  EXPECT_EQ(testing_support::readFile(folder + "/options.lock"), "report\n");
  QProcess& later = start({}, env);
  ASSERT_TRUE(ends(later)) << "a dialog opened beside the report";
  EXPECT_EQ(later.exitCode(), 1);
  EXPECT_EQ(later.readAllStandardError().toStdString(),
            "Quillomate for Delphi: A bug report or an enhancement request is open. Please send it or cancel it "
            "first, then open the options again.\n");
  EXPECT_EQ(report.state(), QProcess::Running);
}

constexpr char kReportOpenBox[] =
    "Quillomate for Delphi: A bug report or an enhancement request is open. Please send it or cancel it first, then "
    "open the options again.\n";

// A settings folder so deep that the socket's path is longer than a socket
// address holds: a second dialog start still reaches the first, whether that
// is a dialog or a report.
TEST_F(Program, ADeepSettingsFolderStillHasOneDialog) {
  std::string config = sandbox.root() + "/config";
  while (config.size() < 200) config += "/a-rather-long-folder-name";
  std::filesystem::create_directories(config);
  useConfig(config);
  ASSERT_GT(socket.size(), 108u);
  // Fontconfig, which looks for its settings below XDG_CONFIG_HOME too,
  // keeps an allocation to the end for so long a path: none of ours.
  std::string suppressions = sandbox.root() + "/lsan.supp";
  testing_support::writeFile(suppressions, "leak:libfontconfig.so\n");
  QString lsan = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? "" : lsan + ":") + "print_suppressions=0:suppressions=" +
                                 QString::fromStdString(suppressions));
  for (const QStringList& first : {QStringList{}, QStringList{"ENHANCEMENT"}}) {
    SCOPED_TRACE(first.isEmpty() ? "dialog" : "report");
    QProcess& open = start(first, env);
    awaitListener(open);
    QProcess& second = start({}, env);
    ASSERT_TRUE(ends(second));
    std::string said = second.readAllStandardError().toStdString();
    if (first.isEmpty()) {
      EXPECT_EQ(second.exitCode(), 0);
      EXPECT_EQ(said.find("Quillomate"), std::string::npos) << said;
    } else {
      EXPECT_EQ(second.exitCode(), 1);
      EXPECT_EQ(said, kReportOpenBox);
    }
    EXPECT_EQ(open.state(), QProcess::Running);
    EXPECT_EQ(open.readAllStandardError().toStdString().find("socket"), std::string::npos) << "listened quietly";
    open.kill();
    open.waitForFinished(kPatienceMs);
    // The killed start's socket file stays; the next start's must be awaited.
    std::filesystem::remove(socket);
  }
}

// A lock that cannot be used leaves the dialog unguarded: it listens on no
// socket and leaves alone the one another program listens on.
TEST_F(Program, WithoutTheLockTheDialogLeavesTheSocketAlone) {
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder + "/options.lock").c_str(), 0600), 0);
  InstanceChannel other(QString::fromStdString(socket), "report");
  ASSERT_EQ(other.listen(), "");
  QProcess& dialog = start({}, env);
  std::string said = readUntil(dialog, "meanwhile");
  EXPECT_NE(said.find("Cannot use the lock file " + folder + "/options.lock: it is not a regular file"),
            std::string::npos) << said;
  // The dialog goes on to its window after the box: time to replace the
  // socket, were it to.
  struct stat before {}, now {};
  ASSERT_EQ(::lstat(socket.c_str(), &before), 0);
  for (int i = 0; i < 100 && ::lstat(socket.c_str(), &now) == 0 && now.st_ino == before.st_ino; ++i)
    QTest::qWait(20);
  // The other program still answers on its socket.
  std::optional<QByteArray> answer;
  std::atomic<bool> done = false;
  std::thread later([&] {
    answer = InstanceChannel(QString::fromStdString(socket), "dialog").askOther(kPatienceMs);
    done = true;
  });
  waitUntil([&] { return done.load(); });
  later.join();
  EXPECT_EQ(answer, QByteArray("report"));
  EXPECT_EQ(dialog.state(), QProcess::Running);
}

// Something other than a socket at the socket's name: the first start says
// once that later starts cannot reach it, and removes nothing; a later start
// says at once what is open, following no link.
TEST_F(Program, SomethingElseAtTheSocketsNameIsSaidAndKept) {
  std::filesystem::create_directories(folder);
  std::string elsewhere = sandbox.root() + "/elsewhere.socket";
  QLocalServer listener;
  ASSERT_TRUE(listener.listen(QString::fromStdString(elsewhere)));
  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  for (const Planted& planted : {
           Planted{"a file", [&] { testing_support::writeFile(socket, "mine\n"); }},
           Planted{"a FIFO", [&] { ::mkfifo(socket.c_str(), 0600); }},
           Planted{"a link to a socket", [&] { std::filesystem::create_symlink(elsewhere, socket); }},
           Planted{"a folder", [&] { std::filesystem::create_directory(socket); }},
       })
    for (const QStringList& first : {QStringList{}, QStringList{"ENHANCEMENT"}}) {
      SCOPED_TRACE(std::string(planted.what) + (first.isEmpty() ? ", dialog" : ", report"));
      planted.plant();
      QProcess& open = start(first, env);
      std::string said = readUntil(open, "forward");
      EXPECT_NE(said.find("Cannot listen on the socket " + socket + ": it is not a socket"), std::string::npos)
          << said;
      QProcess& second = start({}, env);
      ASSERT_TRUE(ends(second));
      EXPECT_EQ(second.exitCode(), 1);
      std::string told = second.readAllStandardError().toStdString();
      if (first.isEmpty()) {
        EXPECT_NE(told.find("The options are already open on the settings " + folder + "/registry.db"),
                  std::string::npos) << told;
      } else {
        EXPECT_EQ(told, kReportOpenBox);
      }
      EXPECT_FALSE(listener.hasPendingConnections()) << "the link was followed";
      open.kill();
      open.waitForFinished(kPatienceMs);
      std::string text = open.readAllStandardError().toStdString();
      EXPECT_EQ(text.find("Cannot listen"), std::string::npos) << "said once: " << text;
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket))) << "kept";
      std::filesystem::remove(socket);
    }
}

// options BUG, <a FIFO>: said at once, before the form shows.
TEST_F(Program, AFifoAsTheReportsSourceIsSaidAtOnce) {
  std::string fifo = sandbox.root() + "/f.pas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QProcess& report = start({"BUG,", QString::fromStdString(fifo)}, env);
  // Under the product's title, as every box of a report.
  const std::string box = "Quillomate for Delphi: Cannot open file " + fifo + ": it is not a regular file\n";
  std::string said = readUntil(report, box);  // Qt may say something of its own first
  EXPECT_NE(said.find(box), std::string::npos) << said;
  EXPECT_EQ(report.state(), QProcess::Running) << "the form waits for the user";
}

// A display number no X server here answers on: no socket of that name,
// in the file system or as an abstract name.
std::string unusedDisplay() {
  const std::string sockets = testing_support::readFile("/proc/net/unix");
  for (int n = 5000;; ++n) {
    std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!std::filesystem::exists(name) && sockets.find(name + "\n") == std::string::npos)
      return ":" + std::to_string(n);
  }
}

// Without a display the program says so in one line and ends with status 1,
// in either mode, also where the display it is given does not answer (Qt
// would abort there); on a platform that needs no display it starts.
TEST_F(Program, WithoutADisplayItSaysSoInOneLine) {
  const std::string display = unusedDisplay();
  const std::string needs =
      "Quillomate for Delphi: The options program needs a graphical session (DISPLAY or WAYLAND_DISPLAY), and ";
  struct Case {
    const char* what;
    QStringList args;
    std::vector<std::pair<QString, std::string>> set;  // on an environment that names no display
    std::string said;  // after `needs`; the rest of the line is Qt's reason
  };
  const Case cases[] = {
      {"nothing named", {}, {}, "neither is set.\n"},
      {"nothing named, a report", {"ENHANCEMENT"}, {}, "neither is set.\n"},
      {"X11 asked for by name", {"BUG,"}, {{"QT_QPA_PLATFORM", "xcb"}}, "neither is set.\n"},
      {"a display no server answers", {}, {{"DISPLAY", display}},
       "cannot open its windows on DISPLAY=" + display + ": "},
      {"the same, a report", {"ENHANCEMENT"}, {{"DISPLAY", display}},
       "cannot open its windows on DISPLAY=" + display + ": "},
      {"a Wayland display no server answers", {}, {{"WAYLAND_DISPLAY", "wayland-none"}},
       "cannot open its windows on WAYLAND_DISPLAY=wayland-none: "},
  };
  QProcessEnvironment none = env;
  for (auto name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) none.remove(name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment with = none;
    for (const auto& [name, value] : c.set) with.insert(name, QString::fromStdString(value));
    QProcess& p = start(c.args, with);
    ASSERT_TRUE(ends(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(p.exitCode(), 1);
    std::string said = p.readAllStandardError().toStdString();
    EXPECT_TRUE(said.starts_with(needs + c.said)) << said;
    EXPECT_TRUE(said.ends_with(".\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }

  QProcessEnvironment offscreen = none;
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess& dialog = start({}, offscreen);
  awaitListener(dialog);
  EXPECT_EQ(dialog.state(), QProcess::Running);
}

}  // namespace
