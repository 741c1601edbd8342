#pragma once
// The platform stand-ins on Qt: the message-box sink, the clipboard, window
// placement, key codes, and the channel through which a second start of the
// dialog brings the first one forward.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options/prefer.h"
#include "options/report.h"
#include "options/window_placement.h"

class QLocalServer;
class QPushButton;
class QWidget;

namespace options {

// Shows every message box of the process as a Qt dialog.
void installQtMessageBoxSink();

// Why Qt cannot open windows here, said before it tries: no display named
// for a platform that needs one. Empty when a display is named, and when
// QT_QPA_PLATFORM names a platform that needs none (offscreen, say).
std::string graphicalSessionProblem();

// Qt ends the process by abort when it cannot use the display it is given
// (one no server answers). While it starts, its messages are held back; a
// start that fails is said in one line instead, and the program ends with
// status 1.
void holdQtStartMessages();
// Qt has started: what it said meanwhile goes out as it would have.
void releaseQtStartMessages();

// The desktop's clipboard. On X11 the text outlives the program through
// xclip, where it is installed.
class QtClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override;
};

// A window's placement in the platform record's terms: the normal (restored)
// client rectangle as left, top, right, bottom, and how it is shown.
std::optional<WindowPlacement> placementOf(const QWidget& window);
void applyPlacement(QWidget& window, const WindowPlacement& placement);

// Size limits of a preference component on its window: the minimum and the
// largest size, for each limit that is set. Qt has no counterpart to the
// maximised position and size, which stay with the window system.
void applyMinMaxInfo(QWidget& window, const prefer::TWindowMinMaxInfo& limits);

// The width a push button needs to show its caption whole (the style's
// padding included, its minimum width not).
int captionWidth(const QPushButton& button);

// A row of buttons at their designed places (x, width), each widened where
// its caption needs more room; widening moves the buttons before it to the
// left, so the row keeps its designed right end and gaps.
struct PlacedButton {
  QPushButton* button;
  int x, width;
};
void placeButtonRow(const std::vector<PlacedButton>& row, int y, int height);

// The platform's virtual-key code of a Qt key; 0 for a key without one.
unsigned virtualKeyOf(int qtKey);

// The holder of the instance lock, dialog or report, listens here; a later
// dialog start connects, learns what the first one is, and asks it to come
// forward. The socket is reached through its folder's descriptor, so a
// folder however deep takes a socket (whose address holds 107 bytes).
class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  // `kind` is what this start tells a later one: "dialog" or "report".
  InstanceChannel(QString socketPath, QByteArray kind, QObject* parent = nullptr);
  ~InstanceChannel() override;
  // Listens for later starts: empty when it does, else why not, naming the
  // socket. Only the lock's holder calls it: it replaces a socket left by an
  // instance that has ended, and nothing else.
  std::string listen();
  // Asks the listening instance to come forward: what it is, or nullopt
  // when none answers or no socket is there.
  std::optional<QByteArray> askOther(int timeoutMs = 1000) const;

 signals:
  void raiseRequested();

 private:
  // The socket's address through the folder's descriptor.
  QString address() const;

  QString path_;
  std::string name_;
  int folder_ = -1;
  int folderError_ = 0;
  QByteArray kind_;
  QLocalServer* server_ = nullptr;
};

// Brings a window to the front: restored when it is minimised, raised and
// activated otherwise.
void bringToFront(QWidget& window);

}  // namespace options
