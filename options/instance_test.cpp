// One dialog per settings store: the channel between starts, and the program
// itself started twice (on Qt's offscreen platform, where its boxes go to
// standard error).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "options/qt_support.h"
#include "tests/test_support.h"

namespace {

using namespace options;

TEST(InstanceChannel, ALaterStartLearnsWhatTheFirstIsAndAsksItForward) {
  testing_support::Sandbox sandbox;
  for (QByteArray kind : {QByteArray("dialog"), QByteArray("report")}) {
    QString path = QString::fromStdString(sandbox.root() + "/options.socket");
    InstanceChannel first(path, kind);
    EXPECT_FALSE(InstanceChannel(path, "dialog").askOther(200)) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy raised(&first, &InstanceChannel::raiseRequested);
    // The first one answers from its event loop, while the later start waits.
    std::optional<QByteArray> answer;
    std::atomic<bool> done = false;
    std::thread later([&] {
      answer = InstanceChannel(path, "dialog").askOther(5000);
      done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
    later.join();
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(answer, kind);
  }
}

class Program : public ::testing::Test {
 protected:
  Program() {
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(sandbox.root() + "/config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run("first")));
  }
  ~Program() override {
    for (QProcess* p : started) {
      p->kill();
      p->waitForFinished(5000);
      delete p;
    }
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
    EXPECT_TRUE(p->waitForStarted());
    return *p;
  }
  // Gives the first start time to listen beside the database.
  void awaitListener() {
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  testing_support::Sandbox sandbox;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::string socket = sandbox.root() + "/config/quillomate/options.socket";
  std::vector<QProcess*> started;
};

// Whatever XDG_RUNTIME_DIR each start has, a second dialog on the same store
// brings the first forward and ends.
TEST_F(Program, OneStoreHasOneDialog) {
  QProcess& first = start({}, env);
  awaitListener();
  QProcessEnvironment unset = env, other = env;
  unset.remove("XDG_RUNTIME_DIR");
  other.insert("XDG_RUNTIME_DIR", QString::fromStdString(run("other")));
  for (const auto& [name, with] : {std::pair{"same", env}, std::pair{"unset", unset}, std::pair{"other", other}}) {
    SCOPED_TRACE(name);
    QProcess& second = start({}, with);
    ASSERT_TRUE(second.waitForFinished(10000)) << "a second dialog opened";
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
    awaitListener();
    QProcess& dialog = start({}, env);
    ASSERT_TRUE(dialog.waitForFinished(10000)) << "the dialog opened beside the report";
    EXPECT_EQ(dialog.exitCode(), 1);
    EXPECT_EQ(dialog.readAllStandardError().toStdString(),
              "Quillomate for Delphi: A bug report or an enhancement request is open. Please send it or cancel it "
              "first, then open the options again.\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
    // The killed report's socket file stays; the next report's must be awaited.
    std::filesystem::remove(socket);
  }
}

// options BUG, <a FIFO>: said at once, before the form shows.
TEST_F(Program, AFifoAsTheReportsSourceIsSaidAtOnce) {
  std::string fifo = sandbox.root() + "/f.pas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QProcess& report = start({"BUG,", QString::fromStdString(fifo)}, env);
  report.setReadChannel(QProcess::StandardError);
  const std::string box = "options: Cannot open file " + fifo + ": it is not a regular file\n";
  std::string said;  // Qt may say something of its own first
  while (said.find(box) == std::string::npos && report.waitForReadyRead(10000))
    said += report.readAllStandardError().toStdString();
  EXPECT_NE(said.find(box), std::string::npos) << said;
  EXPECT_EQ(report.state(), QProcess::Running) << "the form waits for the user";
}

}  // namespace
