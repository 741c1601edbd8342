// The options program: the options dialog without arguments, else a one-shot
// bug report or enhancement request.

#include <QApplication>

#include "options/app.h"
#include "options/command_line.h"
#include "options/instance_lock.h"
#include "options/mail.h"
#include "options/main_form.h"
#include "options/qt_support.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"

int main(int argc, char** argv) {
  using namespace options;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Both modes take the guard under the same name, the program's default
  // title, before anything else.
  const std::string title = defaultTitle(argc > 0 ? argv[0] : "options");
  setApplicationTitle(title);
  const std::string base = instanceDirectory() + "/quillomate-" + title;
  InstanceLock lock(base + ".lock");

  QApplication app(argc, argv);
  installQtMessageBoxSink();
  QtClipboard clipboard;
  ZipArchiveWriter archive;
  XdgEmailSender mail;
  ReportServices services{mail, archive, clipboard, systemTickCount};

  CommandLine commandLine = parseCommandLine(args);
  if (commandLine.mode != CommandLine::Mode::Dialog) {
    try {
      TTextEntryForm form(services);
      form.SetSourceFileName(commandLine.sourceFile);
      if (commandLine.mode == CommandLine::Mode::Enhancement) form.SendEnhancementRequest();
      else form.SendBugReport();
    } catch (const std::exception& e) {
      showException(e);
      return 1;
    }
    return 0;
  }

  setApplicationTitle("Quillomate for Delphi");
  InstanceChannel channel(QString::fromStdString(base + ".socket"));
  if (lock.anotherRunning()) {
    // The running dialog, if it is one, comes forward; this start ends.
    channel.raiseOther();
    return 0;
  }
  TForm1 form(services);
  channel.listen();
  QObject::connect(&channel, &InstanceChannel::raiseRequested, &form, [&form] { bringToFront(form); });
  form.show();
  return app.exec();
}
