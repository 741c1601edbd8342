#include "options/message_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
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

QMessageBox::Icon iconOf(unsigned style) {
  switch (style & 0xF0) {
    case platform::MB_ICONERROR:
      return QMessageBox::Critical;
    case platform::MB_ICONQUESTION:
      return QMessageBox::Question;
    case platform::MB_ICONWARNING:
      return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The icon of a box as the style draws it, at the size of a message box's.
QPixmap iconPicture(QMessageBox::Icon icon, const QWidget& box) {
  const QStyle::StandardPixmap which = icon == QMessageBox::Critical   ? QStyle::SP_MessageBoxCritical
                                       : icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
                                       : icon == QMessageBox::Warning  ? QStyle::SP_MessageBoxWarning
                                                                       : QStyle::SP_MessageBoxInformation;
  const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  return box.style()->standardIcon(which, nullptr, &box).pixmap(QSize(size, size), box.devicePixelRatio());
}

// A long text: its first line as the summary, and the rest in a scrolling
// area within a part of the screen, shown at once.
int showLong(const QString& title, QMessageBox::Icon icon, QDialogButtonBox::StandardButtons buttons,
             const QString& text) {
  QStringList lines = text.split('\n');
  QString first = lines.takeFirst();
  // A list: a first line that introduces it with a colon, an entry on each
  // line after it.
  bool list = first.endsWith(':') && !lines.isEmpty() &&
              std::none_of(lines.begin(), lines.end(), [](const QString& l) { return l.isEmpty(); });
  if (first.size() > kMostCharacters / 4) {
    lines.prepend(first);
    first = first.left(kMostCharacters / 4) + "...";
    list = false;
  }
  QDialog box;
  box.setWindowTitle(title);
  auto* layout = new QGridLayout(&box);
  // The summary takes the width beside the icon, which keeps its own.
  layout->setColumnStretch(1, 1);
  if (icon != QMessageBox::NoIcon) {
    auto* picture = new QLabel(&box);
    picture->setObjectName("Icon");
    picture->setPixmap(iconPicture(icon, box));
    layout->addWidget(picture, 0, 0, Qt::AlignTop);
  }
  auto* summary = new QLabel(first + "\n\n" +
                                 (list ? QString("The list below has %1 entries.").arg(lines.size())
                                       : QString("The whole text is below.")),
                             &box);
  summary->setObjectName("Summary");
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(summary, 0, 1);
  auto* details = new QPlainTextEdit(lines.join('\n'), &box);
  details->setObjectName("Details");
  details->setReadOnly(true);
  details->setLineWrapMode(QPlainTextEdit::NoWrap);
  QRect area = availableScreenArea();
  details->setFixedHeight(std::clamp(area.height() / 3, 100, 400));
  details->setMinimumWidth(std::min(560, area.width() / 2));
  layout->addWidget(details, 1, 0, 1, 2);
  auto* row = new QDialogButtonBox(buttons, &box);
  layout->addWidget(row, 2, 0, 1, 2);
  int answer = QDialogButtonBox::NoButton;
  QObject::connect(row, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* b) {
    answer = row->standardButton(b);
    box.accept();
  });
  if (auto* button = row->buttons().value(0)) button->setFocus();
  box.exec();
  // Closed without a button: as the box's escape button (No, Cancel, OK).
  if (answer == QDialogButtonBox::NoButton)
    answer = buttons.testFlag(QDialogButtonBox::No)       ? QDialogButtonBox::No
             : buttons.testFlag(QDialogButtonBox::Cancel) ? QDialogButtonBox::Cancel
                                                          : QDialogButtonBox::Ok;
  return answer;
}

}  // namespace

int showMessageDialog(const platform::MessageBoxCall& call) {
  const QString title = QString::fromStdString(call.title);
  const QString text = QString::fromStdString(call.text);
  const auto kind = call.style & 0xF;
  const auto buttons = kind == platform::MB_YESNO      ? QMessageBox::Yes | QMessageBox::No
                       : kind == platform::MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel
                                                       : QMessageBox::Ok;
  int answer = 0;
  if (text.count('\n') + 1 > kMostLines || text.size() > kMostCharacters) {
    answer = showLong(title, iconOf(call.style), QDialogButtonBox::StandardButtons(static_cast<int>(buttons)), text);
  } else {
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(iconOf(call.style));
    box.setStandardButtons(buttons);
    answer = box.exec();
  }
  if (kind == platform::MB_YESNO) return answer == QMessageBox::Yes ? platform::IDYES : platform::IDNO;
  if (kind == platform::MB_OKCANCEL) return answer == QMessageBox::Ok ? platform::IDOK : platform::IDCANCEL;
  return platform::IDOK;
}

}  // namespace options
