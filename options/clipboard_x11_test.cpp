// The report programs and the dialog on a real X server (Xvfb). Text that a
// report copied stays pasteable after the report process has ended, until
// something else is copied; a report whose mail program does not return can
// still be closed with the mouse; under a window manager a stored placement
// keeps the dialog's title bar on the screen; a later start is answered
// while a box shows before its window is made. Skipped where Xvfb, xclip,
// xdotool or openbox is not installed.
//
// The report process is this program again: started with --report it runs
// the enhancement request in clipboard-only mode on the X server and ends;
// started with --bug it runs a bug report through xdg-email, and its message
// boxes go to standard error; started with --dialog it shows the dialog and
// prints where its frame lies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "options/mail.h"
#include "options/main_form.h"
#include "options/qt_support.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

// The services of a form in a child process on the X server, with a mail
// program that never takes a message.
struct NoMailServices {
  struct NoMail : options::MailSender {
    int send(const options::MailMessage&, const std::function<bool()>&) override { return 1; }
  } mail;
  options::ZipArchiveWriter archive;
  options::QtClipboard clipboard;
  options::ReportServices services() { return {mail, archive, clipboard, options::systemTickCount}; }
};

// The report process: memo text from the command line, OK pressed as soon as
// the form shows.
int runReport(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  NoMailServices services;
  options::TTextEntryForm form(services.services());
  QString text = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(0, &form, [&form, text] {
    form.Memo->setPlainText(text);
    form.OKButton->click();
  });
  form.SendEnhancementRequest();
  return 0;
}

// A bug report of the file argv[2], sent through xdg-email.
int runBugReport(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  options::XdgEmailSender mail;
  options::ZipArchiveWriter archive;
  options::QtClipboard clipboard;
  options::TTextEntryForm form({mail, archive, clipboard, options::systemTickCount});
  form.SetSourceFileName(argv[2]);
  form.SendBugReport();
  return 0;
}

// The dialog under the stored placement: prints its frame and the available
// area ("x y width height" each) once the window manager has framed it, and
// again once it is restored, then closes.
int runDialog(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  NoMailServices services;
  options::TForm1 form(services.services());
  auto wait = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  auto print = [&](const char* when) {
    QRect f = form.frameGeometry(), a = form.screen()->availableGeometry();
    std::printf("%s %d %d %d %d in %d %d %d %d\n", when, f.x(), f.y(), f.width(), f.height(), a.x(), a.y(),
                a.width(), a.height());
  };
  form.show();
  QElapsedTimer framed;
  framed.start();
  while (form.frameGeometry() == form.geometry() && framed.elapsed() < 10000) wait(50);
  wait(1500);  // the window manager's placement and the dialog's answer to it
  print(form.isMinimized() ? "minimized" : form.isMaximized() ? "maximized" : "normal");
  // Restored as a user does it, through the window manager, and a while
  // later: a placement is not kept only at the start.
  if (form.isMinimized()) {
    wait(6000);
    QProcess::execute(QString::fromStdString(options::findProgram("xdotool")),
                      {"windowactivate", QString::number(form.winId())});
  } else {
    form.showNormal();
  }
  wait(1500);
  print("restored");
  std::fflush(stdout);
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

// Runs xdotool with the arguments on the display; its output, or nullopt
// when it failed or took longer than ten seconds.
std::optional<std::string> xdotool(const std::string& display, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(environmentOn(display));
  p.start(QString::fromStdString(options::findProgram("xdotool")), args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput().toStdString();
}

// Clicks at a point of the window's client area, as a user does.
bool clickAt(const std::string& display, const std::string& window, int x, int y) {
  auto geometry = xdotool(display, {"getwindowgeometry", "--shell", QString::fromStdString(window)});
  if (!geometry) return false;
  int left = 0, top = 0;
  std::istringstream lines(*geometry);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("X=")) left = std::stoi(line.substr(2));
    if (line.starts_with("Y=")) top = std::stoi(line.substr(2));
  }
  return xdotool(display, {"mousemove", QString::number(left + x), QString::number(top + y), "click", "1"}).has_value();
}

TEST(ReportOnX11, AMailProgramThatDoesNotReturnLeavesTheFormAnswering) {
  for (auto program : {"Xvfb", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  ::mkdir(bin.c_str(), 0700);
  testing_support::writeFile(bin + "/xdg-email", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 60\n");
  ::chmod((bin + "/xdg-email").c_str(), 0700);
  std::string source = sandbox.root() + "/unit1.pas";
  testing_support::writeFile(source, "unit unit1;\n");

  Xvfb server;
  ASSERT_TRUE(server.start());
  QProcess report;
  QProcessEnvironment env = reportEnvironment(server.display(), sandbox.root());
  env.insert("PATH", QString::fromStdString(bin) + ":" + env.value("PATH"));
  report.setProcessEnvironment(env);
  report.start(QCoreApplication::applicationFilePath(), {"--bug", QString::fromStdString(source)});
  auto found = xdotool(server.display(), {"search", "--sync", "--onlyvisible", "--name", "^Send Information to Morvane"});
  ASSERT_TRUE(found) << "the report form shows";
  std::string window = found->substr(0, found->find('\n'));

  ASSERT_TRUE(clickAt(server.display(), window, 200, 120)) << "into the memo";
  ASSERT_TRUE(xdotool(server.display(), {"type", "It broke."}));
  ASSERT_TRUE(clickAt(server.display(), window, 112 + 37, 322 + 12)) << "OK";
  ASSERT_TRUE(within(10s, [&] { return std::filesystem::exists(bin + "/xdg-email.pid"); })) << "xdg-email runs";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(clickAt(server.display(), window, 296 + 37, 323 + 12)) << "Close";

  bool ended = report.waitForFinished(15000);
  ::kill(static_cast<pid_t>(std::stoi(testing_support::readFile(bin + "/xdg-email.pid"))), SIGTERM);
  ASSERT_TRUE(ended) << "the form answered the click while xdg-email ran";
  std::string said = report.readAllStandardError().toStdString();
  EXPECT_NE(said.find("The mail program has not answered yet"), std::string::npos) << said;
  std::vector<std::string> folders;
  for (const auto& e : std::filesystem::directory_iterator(sandbox.tempDir()))
    if (e.path().filename().string().starts_with("quillomate-report-")) folders.push_back(e.path().string());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(testing_support::readFile(folders[0] + "/report.txt").find("\n\nIt broke."), std::string::npos);
}

// A stored placement far off the screen, shown normal, minimised or
// maximised under a window manager: the frame, title bar included, is on the
// screen as shown and once restored.
TEST(DialogOnX11, AStoredPlacementOffTheScreenKeepsTheTitleBarOnIt) {
  for (auto program : {"Xvfb", "openbox", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  testing_support::Sandbox sandbox;
  Xvfb server;
  ASSERT_TRUE(server.start());
  QProcess manager;
  QProcessEnvironment env = reportEnvironment(server.display(), sandbox.root());
  env.insert("HOME", QString::fromStdString(sandbox.root()));
  manager.setProcessEnvironment(env);
  manager.start(QString::fromStdString(options::findProgram("openbox")), {});
  ASSERT_TRUE(manager.waitForStarted(5000));
  auto key = *platform::registry::Key::create(platform::registry::Hive::CurrentUser,
                                              "SOFTWARE\\Morvane\\Quillomate\\Window Placement\\MainWindow");
  for (std::int32_t showCmd : {options::SW_SHOWNORMAL, options::SW_SHOWMINIMIZED, options::SW_SHOWMAXIMIZED}) {
    SCOPED_TRACE("ShowCmd " + std::to_string(showCmd));
    for (auto [name, v] : {std::pair{"ShowCmd", showCmd}, std::pair{"NormPosLeft", -3000},
                           std::pair{"NormPosTop", -3000}, std::pair{"NormPosRight", -2467},
                           std::pair{"NormPosBottom", -2512}})
      key.setDword(name, static_cast<std::uint32_t>(v));
    QProcess dialog;
    dialog.setProcessEnvironment(env);
    dialog.start(QCoreApplication::applicationFilePath(), {"--dialog", "-"});
    ASSERT_TRUE(dialog.waitForFinished(30000));
    std::istringstream said(dialog.readAllStandardOutput().toStdString());
    std::vector<std::string> states;
    for (std::string line; std::getline(said, line);) {
      std::istringstream in(line);
      std::string when, word;
      int x = 0, y = 0, w = 0, h = 0, ax = 0, ay = 0, aw = 0, ah = 0;
      in >> when >> x >> y >> w >> h >> word >> ax >> ay >> aw >> ah;
      states.push_back(when);
      // A minimised window is not on the screen; it is placed when restored.
      if (when != "minimized") {
        EXPECT_TRUE(QRect(ax, ay, aw, ah).contains(QRect(x, y, w, h))) << line;
      }
    }
    ASSERT_EQ(states.size(), 2u) << dialog.readAllStandardError().toStdString();
    if (showCmd == options::SW_SHOWMINIMIZED) {
      EXPECT_EQ(states[0], "minimized");
    }
  }
  manager.terminate();
  manager.waitForFinished(5000);
}

// While a box is on the screen before the window it belongs to is made (a
// stored value the dialog cannot show; a mail integration of another type,
// which the report cannot read), a later dialog start is answered at once:
// it brings the box forward and ends, naming a report where one is open.
// The later start's own boxes go to standard error.
TEST(DialogOnX11, ALaterStartWhileAnOpeningBoxShowsIsAnswered) {
  for (auto program : {"Xvfb", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  struct Case {
    const char* name;
    QStringList first;
    const char* item;    // below the product's key: the item's path, then its value's name
    const char* value;
    const char* box;     // the title of the box the first start shows
    int exitCode;        // the later start's
    const char* said;    // on the later start's standard error
  };
  for (const Case& c : {Case{"dialog", {}, "Settings\\Default\\General\\Keyword Conversion", "",
                             "^Quillomate for Delphi$", 0, ""},
                        Case{"report", {"ENHANCEMENT"}, "Options", "Bug-Enh Report Mail Integration", "^options$", 1,
                             "A bug report or an enhancement request is open"}}) {
    SCOPED_TRACE(c.name);
    testing_support::Sandbox sandbox;
    Xvfb server;
    ASSERT_TRUE(server.start());
    QProcessEnvironment env = reportEnvironment(server.display(), sandbox.root());
    env.insert("QT_QPA_PLATFORM", "xcb");
    auto key = *platform::registry::Key::create(platform::registry::Hive::CurrentUser,
                                                std::string("SOFTWARE\\Morvane\\Quillomate\\") + c.item);
    ASSERT_TRUE(key.setString(c.value, "9x"));

    QProcess first, later;
    first.setProcessEnvironment(env);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    later.setProcessEnvironment(env);
    first.start(QStringLiteral(QM_BIN_DIR "/options"), c.first);
    ASSERT_TRUE(xdotool(server.display(), {"search", "--sync", "--onlyvisible", "--name", c.box})) << "the box shows";
    later.start(QStringLiteral(QM_BIN_DIR "/options"), {});
    bool ended = later.waitForFinished(15000);
    if (!ended) later.kill();
    later.waitForFinished(5000);
    first.kill();
    first.waitForFinished(5000);
    ASSERT_TRUE(ended);
    std::string said = later.readAllStandardError().toStdString();
    EXPECT_EQ(later.exitCode(), c.exitCode) << said;
    EXPECT_EQ(said.find("do not answer"), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--dialog") return runDialog(argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == "--report") return runReport(argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == "--bug") return runBugReport(argc, argv);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
