/*
 * Connects the options program to Qt and the desktop. At start-up, messages from Qt are queued
 * between holdQtStartMessages and releaseQtStartMessages, so that a fatal one can be explained
 * from the warnings before it. Other functions convert window placement, size limits, button rows
 * and key codes between the program's own terms and Qt's. InstanceChannel joins two starts of the
 * program over a local socket: the lock's holder calls listen, and a later start calls askOther,
 * which reads one line and thereby raises the first one's raiseRequested signal.
 */
#include "options/qt_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "options/app.h"
#include "options/instance_lock.h"
#include "options/mail.h"
#include "options/message_dialog.h"
#include "options/run_program.h"
#include "platform/folder_vfs.h"
#include "platform/message_box.h"

namespace options {

void installQtMessageBoxSink() { platform::setMessageBoxSink(showMessageDialog); }

namespace {

constexpr std::string_view kNeedsSession = "The options program needs a graphical session (DISPLAY or WAYLAND_DISPLAY)";

// Owns copies of the texts, because the pointers in Qt's message context need not outlive the
// handler call.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// Guards gHeld, as Qt may call the message handler from several threads.
std::mutex gHeldLock;
std::vector<HeldMessage> gHeld;
QtMessageHandler gPrevious = nullptr;

// Queues whatever is not fatal. A fatal message does not return from here: the reason is put
// together from the queue, shown, and the process ended.
void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::lock_guard hold(gHeldLock);
  if (type != QtFatalMsg) {
    gHeld.push_back({type, context.category ? context.category : "", text});
    return;
  }
  // Qt found no platform it could start. Its warnings say why ("could not
  // connect to display :5", a plugin not installed), but for the loader's
  // note that a plugin it found failed.
  QStringList why;
  for (const HeldMessage& m : gHeld)
    if ((m.type == QtWarningMsg || m.type == QtCriticalMsg) && !m.text.trimmed().endsWith("even though it was found."))
      why << m.text.trimmed();
  // With no useful warning in the queue, the fatal message's own text is the reason.
  if (why.isEmpty()) why << text.trimmed();
  std::string named;
  // Adds the displays that were tried, for example " on DISPLAY=:5, WAYLAND_DISPLAY=wayland-0";
  // unset or empty variables are passed over.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value)
      named += (named.empty() ? " on " : ", ") + std::string(name) + "=" + value;
  showMessage(std::string(kNeedsSession) + ", and cannot open its windows" + named + ": " +
              why.join("; ").toStdString() + ".");
  // _Exit flushes no streams and runs no destructors, so the streams are flushed by hand.
  // Returning instead would let Qt abort the process.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

std::string graphicalSessionProblem() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
    // A list, tried in turn; each name may carry options after a colon.
    for (const QString& entry : QString::fromLocal8Bit(platform).split(';')) {
      QString name = entry.section(':', 0, 0).trimmed();
      // One entry that needs no display is enough to go on: "xcb;offscreen" gets past xcb and
      // returns at offscreen.
      if (!name.startsWith("xcb") && !name.startsWith("wayland")) return {};
    }
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return {};
  return std::string(kNeedsSession) + ", and neither is set.";
}

void holdQtStartMessages() { gPrevious = qInstallMessageHandler(holdMessage); }

void releaseQtStartMessages() {
  // The old handler goes back first, so new messages reach it directly. The queue is then swapped
  // out under the lock and replayed outside it, so that the old handler does not run with
  // gHeldLock held.
  qInstallMessageHandler(gPrevious);
  std::vector<HeldMessage> held;
  {
    std::lock_guard hold(gHeldLock);
    held.swap(gHeld);
  }
  for (const HeldMessage& m : held) {
    // The context merely points at the category, which lives in held for as long as the call needs
    // it. File, line and function were not recorded.
    QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (gPrevious) gPrevious(m.type, context, m.text);
  }
}

void QtClipboard::setText(const std::string& text) {
  // On X11 the clipboard's text is served by the program that copied it and
  // goes when that program ends, unless a clipboard manager takes it over.
  // xclip keeps serving it from the background until something else is
  // copied (and hands it to a manager where one runs).
  if (QGuiApplication::platformName() == "xcb") {
    std::string xclip = findProgram("xclip");
    // Where xclip is missing or ends with a status other than 0, the text goes to Qt's own
    // clipboard below.
    if (!xclip.empty() && runProgram(xclip, {"-selection", "clipboard"}, {text, true, {}}) == 0) return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

std::optional<WindowPlacement> placementOf(const QWidget& window) {
  // The geometry of a maximised or minimised window is not the one it returns to, so the normal
  // one is taken, with the present geometry as fallback when that is not valid.
  QRect r = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
  if (!r.isValid()) r = window.geometry();
  if (!r.isValid()) return std::nullopt;
  WindowPlacement p;
  // Minimised is tested first, so a window that is both minimised and maximised is recorded as
  // minimised.
  p[WindowPlacement::ShowCmd] =
      window.isMinimized() ? SW_SHOWMINIMIZED : (window.isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  p[WindowPlacement::MinPosX] = p[WindowPlacement::MinPosY] = -1;
  p[WindowPlacement::MaxPosX] = p[WindowPlacement::MaxPosY] = -1;
  p[WindowPlacement::NormPosLeft] = r.left();
  p[WindowPlacement::NormPosTop] = r.top();
  // Right and bottom lie one past the last pixel: left 100 and width 800 give 900, where
  // QRect::right() would say 899. applyPlacement subtracts and gets 800 back.
  p[WindowPlacement::NormPosRight] = r.left() + r.width();
  p[WindowPlacement::NormPosBottom] = r.top() + r.height();
  return p;
}

void applyPlacement(QWidget& window, const WindowPlacement& p) {
  // The rectangle is set before the state, so that a minimised or maximised window has it to
  // return to. Any other ShowCmd leaves the window's state alone.
  window.setGeometry(p[WindowPlacement::NormPosLeft], p[WindowPlacement::NormPosTop],
                     p[WindowPlacement::NormPosRight] - p[WindowPlacement::NormPosLeft],
                     p[WindowPlacement::NormPosBottom] - p[WindowPlacement::NormPosTop]);
  if (p[WindowPlacement::ShowCmd] == SW_SHOWMINIMIZED) window.setWindowState(Qt::WindowMinimized);
  else if (p[WindowPlacement::ShowCmd] == SW_SHOWMAXIMIZED) window.setWindowState(Qt::WindowMaximized);
}

void applyMinMaxInfo(QWidget& window, const prefer::TWindowMinMaxInfo& m) {
  // A limit of -1 is not set and leaves the window's own limit in place.
  if (m.MinimumWidth != -1) window.setMinimumWidth(m.MinimumWidth);
  if (m.MinimumHeight != -1) window.setMinimumHeight(m.MinimumHeight);
  if (m.MaximumWidth != -1) window.setMaximumWidth(m.MaximumWidth);
  if (m.MaximumHeight != -1) window.setMaximumHeight(m.MaximumHeight);
}

int captionWidth(const QPushButton& button) {
  // The caption without its access-key marks ("&&" shows one "&").
  QString shown;
  const QString text = button.text();
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the mark and takes the next character as it is, so "Save && E&xit" measures as "Save &
    // Exit". A lone "&" at the very end is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  const QStyle* style = button.style();
  int padding = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                     style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button) +
                     style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, &button));
  return button.fontMetrics().horizontalAdvance(shown) + padding;
}

// Works from the last button to the first, carrying the right edge for the next one. Widths can
// grow but do not fall below the designed ones.
void placeButtonRow(const std::vector<PlacedButton>& row, int y, int height) {
  if (row.empty()) return;
  int right = row.back().x + row.back().width;
  // Tests before it decrements, so the unsigned index reaches 0 without wrapping round.
  for (std::size_t i = row.size(); i-- > 0;) {
    const auto& b = row[i];
    int width = std::max(b.width, captionWidth(*b.button));
    b.button->setGeometry(right - width, y, width, height);
    // Takes off the width used and the designed gap. With buttons at 100 and 185, both 75 wide,
    // the row ends at 260. If the last needs 90 it starts at 170; the gap is 185 - 175 = 10, so
    // the first now ends at 160 and starts at 85.
    if (i > 0) right = right - width - (b.x - (row[i - 1].x + row[i - 1].width));
  }
}

// Letters and digits map to their upper-case ASCII codes and function keys count up from 0x70, so
// F5 gives 0x74. Both Enter keys share one code.
unsigned virtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<unsigned>(0x70 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

// Splits the path into folder and name: "/run/x/s" gives "/run/x" and "s", "/s" gives "/" and "s",
// and a bare "s" lies in ".". A folder that cannot be opened does not fail here; its errno is kept
// for listen to report, since later calls would overwrite it.
InstanceChannel::InstanceChannel(QString socketPath, QByteArray kind, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), kind_(std::move(kind)) {
  std::string path = path_.toStdString();
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // The folder the lock's check kept open, so the socket lies where the lock
  // does, whatever is relinked after the check.
  folder_ = openInstanceFolder(folder);
  if (folder_ < 0) folderError_ = errno;
}

// The server is a child object, which the QObject base would delete after this body, when the
// descriptor is closed and its address leads nowhere. So it is deleted by hand first.
InstanceChannel::~InstanceChannel() {
  // The server removes its socket through the folder's descriptor.
  delete server_;
  if (folder_ >= 0) ::close(folder_);
}

// With descriptor 7 and name "s" this is "/proc/self/fd/7/s", which is valid only while folder_
// stays open.
QString InstanceChannel::address() const {
  return QString::fromStdString("/proc/self/fd/" + std::to_string(folder_) + "/" + name_);
}

std::string InstanceChannel::listen() {
  const std::string failed = "Cannot listen on the socket " + path_.toStdString() + ": ";
  if (folder_ < 0) return failed + std::strerror(folderError_);
  // The server is named through the folder's descriptor (see address).
  if (std::string why = platform::withoutProc(folder_); !why.empty()) return failed + why;
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The lock's holder alone listens: a socket here was left by an
    // instance that has ended. Anything else is not ours to remove.
    if (!S_ISSOCK(st.st_mode)) return failed + "it is not a socket";
    if (::unlinkat(folder_, name_.c_str(), 0) != 0) return failed + std::strerror(errno);
  } else if (errno != ENOENT) {
    return failed + std::strerror(errno);
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(address())) {
    std::string why = server_->errorString().toStdString();
    // Set back to null after a failure, so that the destructor has nothing left to delete.
    delete server_;
    server_ = nullptr;
    return failed + why;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      // Lets a socket delete itself once it is disconnected, rather than stay until the server
      // goes.
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      // The line break ends the answer; askOther waits for a whole line.
      s->write(kind_ + "\n");
      s->flush();
      s->disconnectFromServer();  // after the answer is written
      emit raiseRequested();
    }
  });
  return {};
}

// Blocks the caller. The timeout applies to each wait and not to the sum, so an answer that comes
// in pieces can take longer than timeoutMs.
std::optional<QByteArray> InstanceChannel::askOther(int timeoutMs) const {
  // Only a socket is asked: a link there is not followed.
  struct stat st {};
  if (folder_ < 0 || ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
    return std::nullopt;
  QLocalSocket socket;
  socket.connectToServer(address());
  if (!socket.waitForConnected(timeoutMs)) return std::nullopt;
  // Ends when a whole line is in, or when a wait fails through a timeout or a closed connection.
  while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
  }
  QByteArray answer = socket.readLine().trimmed();
  socket.abort();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

void bringToFront(QWidget& window) {
  // Clears just the minimised flag, so a window that was maximised before comes back maximised.
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace options
