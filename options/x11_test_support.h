#pragma once
// Helpers of the tests on a real X server (Xvfb): the server, the
// environment of a program on it, xdotool, and waiting for a condition.
// Each test binary's child modes (a report or the dialog on the server) are
// this program again, started with an option that main() hands to them.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "options/mail.h"
#include "options/qt_support.h"
#include "options/report.h"
#include "options/run_program.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace x11_test {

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

inline QProcessEnvironment environmentOn(const std::string& display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  env.remove("WAYLAND_DISPLAY");
  return env;
}

// The report process under the leak checker: the D-Bus library that Qt's X11
// platform loads keeps an allocation to the end, which is none of ours.
inline QProcessEnvironment reportEnvironment(const std::string& display, const std::string& folder) {
  QProcessEnvironment env = environmentOn(display);
  std::string suppressions = folder + "/lsan.supp";
  testing_support::writeFile(suppressions, "leak:libdbus-1.so\n");
  QString options = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (options.isEmpty() ? "" : options + ":") + "suppressions=" +
                                 QString::fromStdString(suppressions));
  return env;
}

template <typename F>
inline bool within(std::chrono::milliseconds limit, F&& condition) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// Runs xdotool with the arguments on the display; its output, or nullopt
// when it failed or took longer than ten seconds.
inline std::optional<std::string> xdotool(const std::string& display, const QStringList& args) {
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
inline bool clickAt(const std::string& display, const std::string& window, int x, int y) {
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

// The child modes: the enhancement request in clipboard-only mode, a bug
// report sent through xdg-email, and the dialog under a stored placement.
int runReport(int argc, char** argv);
int runBugReport(int argc, char** argv);
int runDialog(int argc, char** argv);

}  // namespace x11_test
