// The clipboard on a real X server (Xvfb): text that a report copied stays
// pasteable after the report process has ended, until something else is
// copied. Skipped where Xvfb or xclip is not installed.
//
// The report process is this program again, started with --report: it runs
// the enhancement request in clipboard-only mode on the X server and ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "options/mail.h"
#include "options/qt_support.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

// The report process: memo text from the command line, OK pressed as soon as
// the form shows.
int runReport(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  struct NoMail : options::MailSender {
    int send(const options::MailMessage&) override { return 1; }
  } mail;
  options::ZipArchiveWriter archive;
  options::QtClipboard clipboard;
  options::TTextEntryForm form({mail, archive, clipboard, options::systemTickCount});
  QString text = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(0, &form, [&form, text] {
    form.Memo->setPlainText(text);
    form.OKButton->click();
  });
  form.SendEnhancementRequest();
  return 0;
}

// An X server of its own for one test; ended, with every client, when the
// test ends.
class Xvfb {
 public:
  bool start() {
    server_.setProgram(QString::fromStdString(options::findProgram("Xvfb")));
    // The server names its display on standard output once it accepts
    // clients.
    server_.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    server_.start();
    if (!server_.waitForStarted(5000)) return false;
    while (!server_.canReadLine())
      if (!server_.waitForReadyRead(10000)) return false;
    display_ = ":" + server_.readLine().trimmed().toStdString();
    return display_.size() > 1;
  }
  ~Xvfb() { stop(); }
  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  const std::string& display() const { return display_; }

 private:
  QProcess server_;
  std::string display_;
};

QProcessEnvironment environmentOn(const std::string& display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  env.remove("WAYLAND_DISPLAY");
  return env;
}

// The report process under the leak checker: the D-Bus library that Qt's X11
// platform loads keeps an allocation to the end, which is none of ours.
QProcessEnvironment reportEnvironment(const std::string& display, const std::string& folder) {
  QProcessEnvironment env = environmentOn(display);
  std::string suppressions = folder + "/lsan.supp";
  testing_support::writeFile(suppressions, "leak:libdbus-1.so\n");
  QString options = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (options.isEmpty() ? "" : options + ":") + "suppressions=" +
                                 QString::fromStdString(suppressions));
  return env;
}

// What `xclip -o -selection clipboard` reads on the display; nullopt when it
// finds nothing there.
std::optional<std::string> pasted(const std::string& display) {
  QProcess xclip;
  xclip.setProcessEnvironment(environmentOn(display));
  xclip.start(QString::fromStdString(options::findProgram("xclip")), {"-o", "-selection", "clipboard"});
  if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0) return std::nullopt;
  return xclip.readAllStandardOutput().toStdString();
}

// The processes named `name` that talk to `display`.
std::vector<pid_t> clientsOf(const std::string& display, const std::string& name) {
  std::vector<pid_t> found;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool number = false;
    pid_t pid = static_cast<pid_t>(entry.toInt(&number));
    if (!number) continue;
    std::ifstream comm("/proc/" + entry.toStdString() + "/comm");
    std::string command;
    if (!std::getline(comm, command) || command != name) continue;
    std::ifstream environ("/proc/" + entry.toStdString() + "/environ");
    std::stringstream all;
    all << environ.rdbuf();
    std::string wanted = "DISPLAY=" + display;
    for (std::string item; std::getline(all, item, '\0');)
      if (item == wanted) found.push_back(pid);
  }
  return found;
}

template <typename F>
bool within(std::chrono::milliseconds limit, F&& condition) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

TEST(ClipboardOnX11, CopiedTextOutlivesTheReportUntilSomethingElseIsCopied) {
  if (options::findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  if (options::findProgram("xclip").empty()) GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
  testing_support::Sandbox sandbox;
  auto root = platform::registry::Key::create(platform::registry::Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate");
  root->createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", 2);

  Xvfb server;
  ASSERT_TRUE(server.start());
  auto report = [&](const QString& text) {
    QProcess process;
    process.setProcessEnvironment(reportEnvironment(server.display(), sandbox.root()));
    process.start(QCoreApplication::applicationFilePath(), {"--report", text});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardError().toStdString();
  };

  std::string boxes = report("Faster, please.");
  EXPECT_NE(boxes.find("Text copied to clipboard."), std::string::npos) << boxes;
  std::string expected = "Faster, please.\n\nE-Mail Message Automatically Generated With Quillomate Options Interface "
                         "1.0\nAddress this message to:" + std::string(options::kEnhancementAddress);
  EXPECT_TRUE(within(5s, [&] { return pasted(server.display()) == expected; })) << pasted(server.display()).value_or("");
  auto keepers = clientsOf(server.display(), "xclip");
  ASSERT_EQ(keepers.size(), 1u) << "one process keeps the text";

  // Something else copied: the first keeper has nothing left to keep.
  report("Another one.");
  EXPECT_TRUE(within(5s, [&] { return pasted(server.display()).value_or("").starts_with("Another one."); }));
  EXPECT_TRUE(within(5s, [&] {
    auto now = clientsOf(server.display(), "xclip");
    return std::find(now.begin(), now.end(), keepers[0]) == now.end();
  })) << "the first keeper ended";

  // The last keeper ends with the X server at the latest.
  server.stop();
  EXPECT_TRUE(within(5s, [&] { return clientsOf(server.display(), "xclip").empty(); }));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--report") return runReport(argc, argv);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
