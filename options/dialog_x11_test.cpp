// The options dialog on a real X server (Xvfb) under a window manager
// (openbox): a stored placement keeps the dialog's title bar on the screen,
// as shown and on every restore; a later start is answered while a box
// shows before its window is made; a key pressed in a shortcut field is its
// whole text. Skipped where Xvfb, openbox or xdotool is not installed.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include "ide/shortcut.h"
#include "options/main_form.h"
#include "options/x11_test_support.h"
#include "platform/registry.h"

namespace x11_test {

namespace {

// The keys listed after "keys:" (xdotool's names, between commas), each pressed through the X server in the
// Ravarade shortcut field, its caret at the start and the clipboard holding
// text: prints each key and the field's text once the key has changed it
// (or ten seconds have passed), then applies and closes. A window that a key
// opens is closed and named.
int pressShortcutKeys(options::TForm1& form, const QStringList& keys) {
  auto until = [](auto&& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  };
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      std::printf("opened %s\n", w->windowTitle().toUtf8().constData());
      w->close();
    }
  });
  closer.start(20);
  form.show();
  form.activateWindow();
  if (!until([&] { return form.isActiveWindow(); })) std::printf("not active\n");
  form.TreeView->setCurrentItem(form.TreeView->topLevelItem(0)->child(0));
  auto* edit = form.findChild<QLineEdit*>("IDERavaradeShortCut");
  edit->setFocus();
  until([&] { return edit->hasFocus(); });
  QApplication::clipboard()->setText("pasted");
  const QString start = "Ctrl+Alt+G";
  for (const QString& key : keys) {
    edit->setText(start);
    edit->setCursorPosition(0);
    QProcess press;
    press.start(QString::fromStdString(options::findProgram("xdotool")), {"key", key});
    until([&] { return press.state() == QProcess::NotRunning; });
    until([&] { return edit->text() != start; });
    std::printf("%s %s\n", key.toUtf8().constData(), edit->text().toUtf8().constData());
  }
  form.ApplyButton->click();
  std::fflush(stdout);
  return 0;
}

}  // namespace

// The dialog under the stored placement: prints its frame and the available
// area ("x y width height" each) once the window manager has framed it and
// the dialog has kept it on the screen (or ten seconds have passed), then,
// restored through the window manager as a user does it, again after each
// of three restores; then closes.
int runDialog(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  NoMailServices services;
  options::TForm1 form(services.services());
  if (QString keys = QString::fromLocal8Bit(argv[2]); keys.startsWith("keys:"))
    return pressShortcutKeys(form, keys.mid(5).split(','));
  auto until = [](auto&& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  auto onScreen = [&] {
    return !form.isMinimized() && form.frameGeometry() != form.geometry() &&
           form.screen()->availableGeometry().contains(form.frameGeometry());
  };
  auto print = [&](const char* when) {
    QRect f = form.frameGeometry(), a = form.screen()->availableGeometry();
    std::printf("%s %d %d %d %d in %d %d %d %d\n", when, f.x(), f.y(), f.width(), f.height(), a.x(), a.y(),
                a.width(), a.height());
  };
  auto xdotool = [&](const char* command) {
    QProcess::execute(QString::fromStdString(options::findProgram("xdotool")),
                      {command, QString::number(form.winId())});
  };
  form.show();
  until([&] { return form.isMinimized() || onScreen(); });
  print(form.isMinimized() ? "minimized" : form.isMaximized() ? "maximized" : "normal");
  for (int restore = 0; restore < 3; ++restore) {
    if (!form.isMinimized()) {
      xdotool("windowminimize");
      until([&] { return form.isMinimized(); });
    }
    xdotool("windowactivate");
    until(onScreen);
    print("restored");
  }
  std::fflush(stdout);
  return 0;
}

namespace {

// A store of its own, and an X server with openbox on it; the environment of
// a program there.
struct UnderOpenbox {
  testing_support::Sandbox sandbox;
  Xvfb server;
  QProcess manager;
  QProcessEnvironment env;
  bool start() {
    if (!server.start()) return false;
    env = reportEnvironment(server.display(), sandbox.root());
    env.insert("HOME", QString::fromStdString(sandbox.root()));
    manager.setProcessEnvironment(env);
    manager.start(QString::fromStdString(options::findProgram("openbox")), {});
    return manager.waitForStarted(5000);
  }
  ~UnderOpenbox() {
    manager.terminate();
    manager.waitForFinished(5000);
  }
};

// A stored placement far off the screen, shown normal, minimised or
// maximised under a window manager: the frame, title bar included, is on the
// screen as shown and after every restore.
TEST(DialogOnX11, AStoredPlacementOffTheScreenKeepsTheTitleBarOnIt) {
  for (auto program : {"Xvfb", "openbox", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  UnderOpenbox x;
  ASSERT_TRUE(x.start());
  QProcessEnvironment& env = x.env;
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
    ASSERT_EQ(states.size(), 4u) << dialog.readAllStandardError().toStdString();
    if (showCmd == options::SW_SHOWMINIMIZED) {
      EXPECT_EQ(states[0], "minimized");
    }
  }
}

// Keys pressed through the X server in a shortcut field, as a user presses
// them: each becomes the field's whole text, whatever the field would do with
// it (type its letter, delete, paste, press a button by its access key), and
// the text Apply stores names that shortcut.
TEST(DialogOnX11, AKeyPressedInAShortcutFieldIsItsWholeText) {
  for (auto program : {"Xvfb", "openbox", "xdotool"})
    if (options::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  UnderOpenbox x;
  ASSERT_TRUE(x.start());
  QProcessEnvironment& env = x.env;
  const std::vector<std::pair<QString, std::string>> cases = {
      {"shift+f", "Shift+F"},      {"f", "F"},       {"BackSpace", "BkSp"},          {"shift+Insert", "Shift+Ins"},
      {"ctrl+v", "Ctrl+V"},        {"alt+b", "Alt+B"}, {"ctrl+alt+b", "Ctrl+Alt+B"}, {"alt+f", "Alt+F"},
  };
  QStringList keys;
  std::string expected;
  for (const auto& [key, text] : cases) {
    keys << key;
    expected += key.toStdString() + " " + text + "\n";
  }
  QProcess dialog;
  dialog.setProcessEnvironment(env);
  dialog.start(QCoreApplication::applicationFilePath(), {"--dialog", "keys:" + keys.join(',')});
  bool ended = dialog.waitForFinished(120000);
  if (!ended) dialog.kill();
  dialog.waitForFinished(5000);
  ASSERT_TRUE(ended);
  EXPECT_EQ(dialog.readAllStandardOutput().toStdString(), expected) << dialog.readAllStandardError().toStdString();
  auto stored = platform::registry::Key::open(platform::registry::Hive::CurrentUser,
                                              "SOFTWARE\\Morvane\\Quillomate\\Options")
                    ->string("RavaradeShortCut");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "Alt+F");
  EXPECT_EQ(ide::TextToShortCut(*stored), ide::scAlt | 'F');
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
                        Case{"report", {"ENHANCEMENT"}, "Options", "Bug-Enh Report Mail Integration",
                             "^Quillomate for Delphi$", 1, "A bug report or an enhancement request is open"}}) {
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
}  // namespace x11_test
