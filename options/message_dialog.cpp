#include "options/message_dialog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <algorithm>

namespace options {
namespace {

// Beyond these a text no longer fits a small screen as one label.
constexpr qsizetype kMostLines = 15;
constexpr qsizetype kMostCharacters = 2000;

QRect availableScreenArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

// A long text: its first line, and the rest in the details area, shown at
// once and scrolling within a part of the screen.
void fitToScreen(QMessageBox& box, const QString& text) {
  QStringList lines = text.split('\n');
  if (lines.size() <= kMostLines && text.size() <= kMostCharacters) return;
  QString first = lines.takeFirst();
  if (first.size() > kMostCharacters / 4) {
    lines.prepend(first);
    first = first.left(kMostCharacters / 4) + "...";
  }
  box.setText(first + "\n\n" +
              (lines.size() == 1 ? QString("The whole text is below.")
                                 : QString("The list below has %1 entries.").arg(lines.size())));
  box.setDetailedText(lines.join('\n'));
  for (QAbstractButton* b : box.buttons())
    if (box.buttonRole(b) == QMessageBox::ActionRole) b->click();
  if (auto* details = box.findChild<QTextEdit*>()) {
    QRect area = availableScreenArea();
    details->setFixedHeight(std::clamp(area.height() / 3, 100, 400));
    details->setMinimumWidth(std::min(560, area.width() / 2));
  }
}

}  // namespace

int showMessageDialog(const platform::MessageBoxCall& call) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(call.title));
  QString text = QString::fromStdString(call.text);
  box.setText(text);
  switch (call.style & 0xF0) {
    case platform::MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case platform::MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case platform::MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case platform::MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  const auto kind = call.style & 0xF;
  box.setStandardButtons(kind == platform::MB_YESNO      ? QMessageBox::Yes | QMessageBox::No
                         : kind == platform::MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel
                                                         : QMessageBox::Ok);
  fitToScreen(box, text);
  int answer = box.exec();
  if (kind == platform::MB_YESNO) return answer == QMessageBox::Yes ? platform::IDYES : platform::IDNO;
  if (kind == platform::MB_OKCANCEL) return answer == QMessageBox::Ok ? platform::IDOK : platform::IDCANCEL;
  return platform::IDOK;
}

}  // namespace options
