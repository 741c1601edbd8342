// The options program: the options dialog without arguments, else a one-shot
// bug report or enhancement request.

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "options/app.h"
#include "options/command_line.h"
#include "options/instance_lock.h"
#include "options/mail.h"
#include "options/main_form.h"
#include "options/qt_support.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"
#include "platform/registry.h"

namespace {

constexpr std::string_view kReportOpen =
    "A bug report or an enhancement request is open. Please send it or cancel it first, then open the "
    "options again.";

// Only the lock's holder listens, and its note in the lock file tells later
// starts what it is, also when they cannot reach it.
void listenAsHolder(options::InstanceChannel& channel, options::InstanceLock& lock, const std::string& kind) {
  std::string why = channel.listen();
  lock.record(why.empty() ? kind : kind + " not listening");
  if (!why.empty())
    options::showMessage(why + ".\nA later start of the options is told that this one is open, but cannot bring it "
                               "forward.");
}

// Listening starts before the window is made, so that the boxes shown while
// it is made (values the dialog cannot show, a report's failure) answer a
// later start too. That start brings forward the box on the screen, or else
// the window.
void answerLaterStarts(options::InstanceChannel& channel, options::InstanceLock& lock, const std::string& kind,
                       QWidget* const& window) {
  if (!lock.held()) return;
  QObject::connect(&channel, &options::InstanceChannel::raiseRequested, &channel, [&window] {
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown && window && window->isVisible()) shown = window;
    if (shown) options::bringToFront(*shown);
  });
  listenAsHolder(channel, lock, kind);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace options;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The product's title on every box, in either mode.
  setApplicationTitle("Quillomate for Delphi");
  // Not yet on screen: said on standard error.
  if (std::string why = graphicalSessionProblem(); !why.empty()) {
    showMessage(why);
    return 1;
  }
  // Both modes take the guard before anything else. It lies beside the
  // settings database, so every start on one store meets it.
  std::string noFolder;
  const std::string folder = instanceDirectory(&noFolder);
  if (folder.empty()) {
    showMessage("The settings database cannot be used:\n" + noFolder);
    return 1;
  }
  InstanceLock lock(folder + "/options.lock");
  const QString socket = QString::fromStdString(folder + "/options.socket");

  holdQtStartMessages();
  QApplication app(argc, argv);
  releaseQtStartMessages();
  // Where no one can answer a box (no display), it goes to standard error.
  if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal")
    installQtMessageBoxSink();
  QtClipboard clipboard;
  ZipArchiveWriter archive;
  XdgEmailSender mail;
  ReportServices services{mail, archive, clipboard, systemTickCount};

  CommandLine commandLine = parseCommandLine(args);
  if (commandLine.mode != CommandLine::Mode::Dialog) {
    // A report is never refused. Holding the guard, it answers a dialog
    // start: its box, or else its form, comes forward.
    InstanceChannel channel(socket, "report");
    QWidget* made = nullptr;
    answerLaterStarts(channel, lock, "report", made);
    // Started beside an open dialog, it takes the lock once the dialog has
    // ended, so that a later dialog start meets the open report.
    QTimer handover;
    if (lock.anotherRunning()) {
      QObject::connect(&handover, &QTimer::timeout, &handover, [&] {
        if (!lock.retake()) return;
        handover.stop();
        answerLaterStarts(channel, lock, "report", made);
      });
      handover.start(100);
    }
    try {
      TTextEntryForm form(services);
      made = &form;
      form.SetSourceFileName(commandLine.sourceFile);
      if (commandLine.mode == CommandLine::Mode::Enhancement) form.SendEnhancementRequest();
      else form.SendBugReport();
    } catch (const std::exception& e) {
      made = nullptr;  // the form is gone; its box answers now
      showException(e);
      return 1;
    }
    return 0;
  }

  InstanceChannel channel(socket, "dialog");
  // The holder may have only just started and not listen yet, or may be
  // ending: ask for a few seconds, taking the lock when it comes free.
  for (int tries = 0; lock.anotherRunning() && !lock.retake(); ++tries) {
    std::string holder = lock.holderNote();
    bool unreachable = holder.ends_with(" not listening");
    std::optional<QByteArray> other = unreachable ? std::nullopt : channel.askOther();
    if (other && *other != "report") return 0;  // the open dialog came forward
    if (other || holder.starts_with("report")) {
      showMessage(kReportOpen);
      return 1;
    }
    if (unreachable || tries == 30) {
      if (holder.starts_with("dialog"))
        showMessage("The options are already open on the settings " + platform::registry::databasePath() +
                    ", but their window could not be brought forward.");
      else
        showMessage("The options or a report are already open on the settings " +
                    platform::registry::databasePath() + " (they hold " + folder +
                    "/options.lock), but they do not answer.");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!lock.problem().empty())
    showMessage(lock.problem() + ".\nA second options dialog could open on the same settings meanwhile.");
  QWidget* made = nullptr;
  answerLaterStarts(channel, lock, "dialog", made);
  TForm1 form(services);
  made = &form;
  form.show();
  return app.exec();
}
