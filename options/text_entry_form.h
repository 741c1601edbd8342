#pragma once
// The report form: the user's text, the source file to send with a bug
// report, and the two flows that show it and send.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>
#include <string_view>

#include "options/report.h"

class QEventLoop;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace options {

inline constexpr std::string_view kNoSourceText =
    "Send No Source File - We may not be able to reproduce this bug without an example";

// A label that a click on chooses the button it stands for.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The report's text. Qt lays out a whole block again at every key and at
// every blink of the caret, which for a line far longer than anyone types (a
// file pasted on one line) takes seconds. Such a line is held in pieces, each
// a block of its own that continues the line before it; what the text gives,
// copies and sends is the line whole. Tab moves the focus, as in a form's
// memo.
class ReportText : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ReportText(QWidget* parent = nullptr);
  // A line longer than this is held in pieces of at most kPiece characters.
  static constexpr int kLongLine = 10000;
  static constexpr int kPiece = 4000;

  // The text with every line whole, lines ending in "\n".
  QString text() const;
  // Replaces the text as QPlainTextEdit::setPlainText does, with long lines
  // in pieces from the start (hides the base's, which would lay out a long
  // line whole first).
  void setPlainText(const QString& text);
  // Whether the block is a piece that continues the line before it.
  static bool continuesLine(const QTextBlock& block);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  QString textBetween(int from, int to) const;
  // Inserts at the cursor, each line break a line of its own.
  void insertLines(QTextCursor& cursor, const QString& text);
  // Cuts the long lines among the blocks from `from` to `to` into pieces.
  void cutLongLines(int from, int to);
  bool cutPending_ = false;
};

class TTextEntryForm : public QDialog, public ReportView {
  Q_OBJECT
 public:
  // Reads the current profile's name and the mail-integration mode; a
  // registry error there ends the creation.
  explicit TTextEntryForm(ReportServices services, QWidget* parent = nullptr);
  ~TTextEntryForm() override;

  void SetSourceFileName(const std::string& name);
  void SpecificNameComboCustomDlg();
  void SendBugReport() { sender_->SendBugReport(); }
  void SendEnhancementRequest() { sender_->SendEnhancementRequest(); }
  ReportSender& sender() { return *sender_; }

  QLabel* InfoLabel;
  ReportText* Memo;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QGroupBox* FileGroupBox;
  QRadioButton* SendSpecificRadio;
  QRadioButton* RadioButton3;
  ClickLabel* NoSourceLabel;  // RadioButton3's text
  QLineEdit* SpecificNameCombo;
  QToolButton* SpecificNameButton;

  // ReportView
  std::string infoCaption() const override;
  void setInfoCaption(const std::string& caption) override;
  bool showModal() override;
  std::string memoText() const override;
  void setMemoText(const std::string& text) override;
  bool sendSpecificChecked() const override;
  std::string specificName() const override;
  void hideFileGroup() override;
  void beginWait() override;
  bool keepWaiting() override;
  void closeForm() override;

 private:
  std::unique_ptr<ReportSender> sender_;
  QEventLoop* modalLoop_ = nullptr;
  bool okPressed_ = false;
  bool busy_ = false;
  QString captionBeforeWait_;
};

}  // namespace options
