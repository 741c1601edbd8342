#include "options/text_entry_form.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>
#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace options {

ReportText::ReportText(QWidget* parent) : QPlainTextEdit(parent) {
  // Told before the changed line is laid out, whether typed, pasted, dropped
  // or set.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    if (wordWrapMode() == QTextOption::WrapAnywhere || added == 0) return;
    for (QTextBlock b = document()->findBlock(position); b.isValid() && b.position() <= position + added; b = b.next())
      if (b.length() > kLongLine) {
        setWordWrapMode(QTextOption::WrapAnywhere);
        return;
      }
  });
}

TTextEntryForm::TTextEntryForm(ReportServices services, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Send Information to Morvane, Inc.");
  setFixedSize(540, 385);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);

  InfoLabel = new QLabel("Please provide a brief explanation of the ", this);
  InfoLabel->setObjectName("InfoLabel");
  InfoLabel->setGeometry(18, 19, 497, 17);
  Memo = new ReportText(this);
  Memo->setObjectName("Memo");
  Memo->setGeometry(16, 39, 497, 177);
  OKButton = new QPushButton("&Ok", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(112, 322, 75, 25);
  OKButton->setDefault(true);
  CancelButton = new QPushButton("&Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(296, 323, 75, 25);
  FileGroupBox = new QGroupBox("Example Source File:", this);
  FileGroupBox->setObjectName("FileGroupBox");
  FileGroupBox->setGeometry(4, 226, 521, 73);
  // The group's texts in the regular weight, so that they fit its width.
  QFont regular = FileGroupBox->font();
  regular.setBold(false);
  SendSpecificRadio = new QRadioButton("Send Specific Source File:", FileGroupBox);
  SendSpecificRadio->setObjectName("SendSpecificRadio");
  SendSpecificRadio->setFont(regular);
  SendSpecificRadio->adjustSize();
  SendSpecificRadio->setChecked(true);
  // The first choice's long text wraps in a label of its own, where the
  // button's text would stand; the group grows by the lines it adds.
  QStyleOptionButton option;
  option.initFrom(SendSpecificRadio);
  option.text = SendSpecificRadio->text();
  int textLeft = 8 + style()->subElementRect(QStyle::SE_RadioButtonContents, &option, SendSpecificRadio).left();
  int rowHeight = SendSpecificRadio->height();
  RadioButton3 = new QRadioButton(FileGroupBox);
  RadioButton3->setObjectName("RadioButton3");
  RadioButton3->setAccessibleName(QString::fromUtf8(kNoSourceText));
  RadioButton3->setGeometry(8, 19, textLeft - 8, rowHeight);
  NoSourceLabel = new ClickLabel(QString::fromUtf8(kNoSourceText), FileGroupBox);
  NoSourceLabel->setObjectName("NoSourceLabel");
  NoSourceLabel->setFont(regular);
  NoSourceLabel->setWordWrap(true);
  int textWidth = FileGroupBox->width() - 8 - textLeft;
  int textTop = 19 + (rowHeight - NoSourceLabel->fontMetrics().height()) / 2;
  NoSourceLabel->setGeometry(textLeft, textTop, textWidth, NoSourceLabel->heightForWidth(textWidth));
  connect(NoSourceLabel, &ClickLabel::clicked, RadioButton3, [this] {
    RadioButton3->setChecked(true);
    RadioButton3->setFocus();
  });
  int grow = std::max(0, NoSourceLabel->geometry().bottom() + 4 - 42);  // below the second row's designed top
  SendSpecificRadio->move(8, 42 + grow);
  SpecificNameCombo = new QLineEdit(FileGroupBox);
  SpecificNameCombo->setObjectName("SpecificNameCombo");
  int left = std::max(181, 8 + SendSpecificRadio->width() + 4);
  SpecificNameCombo->setGeometry(left, 38 + grow, 487 - left, 23);
  SpecificNameButton = new QToolButton(FileGroupBox);
  SpecificNameButton->setText("...");
  SpecificNameButton->setGeometry(487, 38 + grow, 26, 23);
  FileGroupBox->resize(FileGroupBox->width(), FileGroupBox->height() + grow);
  setTabOrder(Memo, OKButton);
  Memo->setFocus();

  // OK leaves the form on screen: it stays while the report is made and
  // handed over, and comes back as typed when that fails.
  connect(OKButton, &QPushButton::clicked, this, [this] {
    okPressed_ = true;
    if (modalLoop_) modalLoop_->quit();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(SpecificNameButton, &QToolButton::clicked, this, [this] { SpecificNameComboCustomDlg(); });

  SpecificNameCombo->clear();
  sender_ = std::make_unique<ReportSender>(*this, std::move(services));
}

TTextEntryForm::~TTextEntryForm() {
  if (busy_) QApplication::restoreOverrideCursor();
}

void TTextEntryForm::SetSourceFileName(const std::string& name) {
  SpecificNameCombo->setText(QString::fromStdString(name));
}

void TTextEntryForm::SpecificNameComboCustomDlg() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"Delphi Source Files (*.PAS *.pas)", "All Files (*)"});
  dialog.setDefaultSuffix("PAS");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SpecificNameCombo->setText(dialog.selectedFiles().first());
}

std::string TTextEntryForm::infoCaption() const { return InfoLabel->text().toStdString(); }

void TTextEntryForm::setInfoCaption(const std::string& caption) {
  InfoLabel->setText(QString::fromStdString(caption));
  // A caption longer than its line wraps, and the memo gives up the room.
  const int memoBottom = 39 + 177;
  InfoLabel->setWordWrap(InfoLabel->sizeHint().width() > InfoLabel->width());
  int height = InfoLabel->wordWrap() ? InfoLabel->heightForWidth(InfoLabel->width()) : 17;
  InfoLabel->resize(InfoLabel->width(), height);
  int memoTop = std::max(39, InfoLabel->y() + height + 3);
  Memo->setGeometry(Memo->x(), memoTop, Memo->width(), memoBottom - memoTop);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  QLabel::mousePressEvent(event);
}

bool TTextEntryForm::showModal() {
  okPressed_ = false;
  setResult(QDialog::Rejected);
  if (!isVisible()) setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  // Cancel, Esc and the close box end the dialog as they always do.
  auto ended = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  disconnect(ended);
  modalLoop_ = nullptr;
  return okPressed_ || result() == QDialog::Accepted;
}

void TTextEntryForm::beginWait() {
  // What was typed stays readable; only closing is left to do.
  if (!busy_) captionBeforeWait_ = InfoLabel->text();
  InfoLabel->setText("Waiting for the mail program to take the report...");
  Memo->setReadOnly(true);
  FileGroupBox->setEnabled(false);
  OKButton->setEnabled(false);
  CancelButton->setText("&Close");
  if (!busy_) QApplication::setOverrideCursor(Qt::BusyCursor);
  busy_ = true;
  show();
}

bool TTextEntryForm::keepWaiting() {
  if (isVisible()) {
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return isVisible();
}

void TTextEntryForm::closeForm() {
  if (busy_) {
    QApplication::restoreOverrideCursor();
    InfoLabel->setText(captionBeforeWait_);
  }
  busy_ = false;
  hide();
}

std::string TTextEntryForm::memoText() const { return Memo->toPlainText().toStdString(); }

void TTextEntryForm::setMemoText(const std::string& text) { Memo->setPlainText(QString::fromStdString(text)); }

bool TTextEntryForm::sendSpecificChecked() const { return SendSpecificRadio->isChecked(); }

std::string TTextEntryForm::specificName() const { return SpecificNameCombo->text().toStdString(); }

void TTextEntryForm::hideFileGroup() {
  int groupTop = FileGroupBox->y();
  FileGroupBox->hide();
  setFixedSize(width(), height() + groupTop - OKButton->y());
  OKButton->move(OKButton->x(), groupTop);
  CancelButton->move(CancelButton->x(), groupTop);
}

}  // namespace options
