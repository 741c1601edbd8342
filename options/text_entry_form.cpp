#include "options/text_entry_form.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <vector>

namespace options {

namespace {

// Marks a block that continues the line of the block before it.
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

QTextBlockFormat pieceFormat() {
  QTextBlockFormat format;
  format.setProperty(kContinuesLine, true);
  return format;
}

// What QTextCursor::insertText takes for a new block.
bool breaksLine(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Where the pieces of a long line end: after a blank in the last half of a
// piece where there is one, else between two characters as drawn.
std::vector<int> pieceEnds(const QString& line) {
  std::vector<int> ends;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
  for (int start = 0; line.size() - start > ReportText::kPiece;) {
    int end = start + ReportText::kPiece;
    int blank = end;
    while (blank > start + ReportText::kPiece / 2 && !line[blank - 1].isSpace()) --blank;
    if (blank > start + ReportText::kPiece / 2) {
      end = blank;
    } else {
      characters.setPosition(end);
      if (!characters.isAtBoundary()) {
        qsizetype before = characters.toPreviousBoundary();
        if (before > start) end = static_cast<int>(before);
      }
    }
    ends.push_back(end);
    start = end;
  }
  return ends;
}

}  // namespace

ReportText::ReportText(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  // A line that grew long by typing or by joining two lines is cut once the
  // change is done, as a step of its own for undo. What undo and redo bring
  // back stays as it was (a redo step is there then): cutting it would
  // drop the steps to redo, and undo would only ever undo the cut.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    if (cutPending_) return;
    for (QTextBlock b = document()->findBlock(position); b.isValid() && b.position() <= position + added; b = b.next())
      if (b.length() - 1 > kLongLine) {
        cutPending_ = true;
        QTimer::singleShot(0, this, [this] {
          cutPending_ = false;
          if (document()->availableRedoSteps() > 0) return;
          QTextCursor edit(document());
          edit.beginEditBlock();
          cutLongLines(0, document()->characterCount());
          edit.endEditBlock();
        });
        return;
      }
  });
}

bool ReportText::continuesLine(const QTextBlock& block) {
  return block.blockFormat().boolProperty(kContinuesLine);
}

QString ReportText::text() const { return textBetween(0, document()->characterCount() - 1); }

QString ReportText::textBetween(int from, int to) const {
  const QString all = document()->toPlainText();
  QString text;
  text.reserve(to - from);
  int at = from;
  // The first block's mark continues no line.
  for (QTextBlock b = document()->findBlock(from).next(); b.isValid() && b.position() <= to; b = b.next()) {
    if (!continuesLine(b)) continue;
    text += QStringView(all).mid(at, b.position() - 1 - at);
    at = b.position();
  }
  text += QStringView(all).mid(at, to - at);
  return text;
}

void ReportText::setPlainText(const QString& text) {
  QPlainTextEdit::setPlainText(QString());
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  insertLines(cursor, text);
  cursor.endEditBlock();
  document()->clearUndoRedoStacks();
  moveCursor(QTextCursor::Start);
}

void ReportText::insertLines(QTextCursor& cursor, const QString& text) {
  cursor.removeSelectedText();
  const int from = cursor.position();
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!breaksLine(text[i])) continue;
    cursor.insertText(text.mid(start, i - start));
    // Not the format of the block it starts in, which may be a piece.
    cursor.insertBlock(QTextBlockFormat());
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  cursor.insertText(text.mid(start));
  cutLongLines(from, cursor.position());
}

void ReportText::cutLongLines(int from, int to) {
  QTextCursor cursor(document());
  for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    if (b.length() - 1 <= kLongLine) continue;
    const int start = b.position();
    std::vector<int> ends = pieceEnds(b.text());
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      cursor.setPosition(start + *end);
      cursor.insertBlock(pieceFormat());
    }
    to += static_cast<int>(ends.size());
    b = document()->findBlock(start);
  }
}

QMimeData* ReportText::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void ReportText::insertFromMimeData(const QMimeData* source) {
  const QString text = source->text();
  if (text.isNull()) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  insertLines(cursor, text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void ReportText::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QTextCursor cursor = textCursor();
  // A new line is a line of its own, also where the caret stands in a
  // piece.
  if (event == QKeySequence::InsertParagraphSeparator) {
    cursor.insertBlock(QTextBlockFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return;
  }
  // Backspace and Delete at the edge of a piece take the character beyond
  // it, not the edge, which nothing shows.
  const bool back = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
  const bool ahead = event == QKeySequence::Delete;
  if ((back || ahead) && !cursor.hasSelection()) {
    int at = cursor.position();
    for (QTextBlock b = document()->findBlock(at); back && at > 0 && at == b.position() && continuesLine(b);
         b = b.previous())
      --at;
    for (QTextBlock b = document()->findBlock(at);
         ahead && at == b.position() + b.length() - 1 && continuesLine(b.next()); b = b.next())
      ++at;
    if (at != cursor.position()) {
      cursor.setPosition(at);
      if (back) cursor.deletePreviousChar();
      else cursor.deleteChar();
      setTextCursor(cursor);
      ensureCursorVisible();
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ReportText::inputMethodEvent(QInputMethodEvent* event) {
  // A line break that an input method commits stays in its block as a line
  // separator (the same "\n" in the text): a block it made would take the
  // format of a piece it stands in.
  QString commit = event->commitString();
  if (std::none_of(commit.begin(), commit.end(), breaksLine)) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  commit.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  for (QChar& c : commit)
    if (breaksLine(c)) c = QChar::LineSeparator;
  QInputMethodEvent copy(event->preeditString(), event->attributes());
  copy.setCommitString(commit, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&copy);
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

std::string TTextEntryForm::memoText() const { return Memo->text().toStdString(); }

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
