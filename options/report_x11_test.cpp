// The report programs on a real X server (Xvfb). Text that a report copied
// stays pasteable after the report process has ended, until something else
// is copied; a report whose mail program does not return can still be closed
// with the mouse. Skipped where Xvfb, xclip or xdotool is not installed.
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "options/text_entry_form.h"
#include "options/x11_test_support.h"

namespace x11_test {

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

namespace {

// Long enough for a loaded machine; each wait ends as soon as what it waits
// for is there.
constexpr auto kPatience = 120s;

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
    EXPECT_TRUE(process.waitForFinished(std::chrono::milliseconds(kPatience).count()));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardError().toStdString();
  };

  std::string boxes = report("Faster, please.");
  EXPECT_NE(boxes.find("Text copied to clipboard."), std::string::npos) << boxes;
  std::string expected = "Faster, please.\n\nE-Mail Message Automatically Generated With Quillomate Options Interface "
                         "1.0\nAddress this message to:" + std::string(options::kEnhancementAddress);
  EXPECT_TRUE(within(kPatience, [&] { return pasted(server.display()) == expected; }))
      << pasted(server.display()).value_or("");
  auto keepers = clientsOf(server.display(), "xclip");
  ASSERT_EQ(keepers.size(), 1u) << "one process keeps the text";

  // Something else copied: the first keeper has nothing left to keep.
  report("Another one.");
  EXPECT_TRUE(within(kPatience, [&] { return pasted(server.display()).value_or("").starts_with("Another one."); }));
  EXPECT_TRUE(within(kPatience, [&] {
    auto now = clientsOf(server.display(), "xclip");
    return std::find(now.begin(), now.end(), keepers[0]) == now.end();
  })) << "the first keeper ended";

  // The last keeper ends with the X server at the latest.
  server.stop();
  EXPECT_TRUE(within(kPatience, [&] { return clientsOf(server.display(), "xclip").empty(); }));
}

TEST(ReportOnX11, AMailProgramThatDoesNotReturnLeavesTheFormAnswering) {
  for (auto program : {"Xvfb", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  ::mkdir(bin.c_str(), 0700);
  testing_support::writeFile(bin + "/xdg-email",
                             "#!/bin/sh\necho $$ > \"$0.pid.new\"\nmv \"$0.pid.new\" \"$0.pid\"\nexec sleep 600\n");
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
  ASSERT_TRUE(within(kPatience, [&] { return std::filesystem::exists(bin + "/xdg-email.pid"); })) << "xdg-email runs";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(clickAt(server.display(), window, 296 + 37, 323 + 12)) << "Close";

  bool ended = report.waitForFinished(std::chrono::milliseconds(kPatience).count());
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

}  // namespace
}  // namespace x11_test
