#pragma once
// The report form: the user's text, the source file to send with a bug
// report, and the two flows that show it and send.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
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

// The report's text. Its lines wrap at word boundaries, except once a line
// is far longer than anyone types (a file pasted on one line): the text then
// wraps anywhere, as finding word boundaries in such a line takes Qt
// minutes.
class ReportText : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ReportText(QWidget* parent = nullptr);
  // Beyond this many characters a line wraps anywhere.
  static constexpr int kLongLine = 10000;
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
