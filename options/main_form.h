#pragma once
// The options dialog's window: the category tree, the notebook of option
// pages and the buttons. Everything it does goes through OptionsDialog; this
// layer builds the widgets, hands their values over by control name, and
// shows the errors of its handlers.

#include <QComboBox>
#include <QDialog>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "options/dialog_logic.h"
#include "options/report.h"
#include "options/store_access.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace options {

// The controls of a window, found by their object names.
class WidgetControls : public ProfileControls {
 public:
  explicit WidgetControls(QWidget& root) : root_(root) {}
  std::string spinText(std::string_view name) const override;
  void setSpinValue(std::string_view name, std::int32_t value) override;
  int itemIndex(std::string_view name) const override;
  void setItemIndex(std::string_view name, int index) override;
  bool checked(std::string_view name) const override;
  void setChecked(std::string_view name, bool on) override;
  std::vector<std::string> lines(std::string_view name) const override;
  void setLines(std::string_view name, const std::vector<std::string>& lines) override;
  std::string text(std::string_view name) const override;
  void setText(std::string_view name, std::string_view text) override;
  bool changedByUser(std::string_view name) const override;
  // From now on a change of these controls that no set above made counts as
  // the user's.
  void watchChanges(const std::vector<std::string_view>& names);

 private:
  template <typename W>
  W* find(std::string_view name) const;
  // A set: not the user's change, and the control's earlier changes are
  // forgotten.
  struct Setting;
  QWidget& root_;
  bool setting_ = false;
  std::set<std::string, std::less<>> changed_;
};

class TSaveOptionAsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveOptionAsForm(QWidget* parent = nullptr);
  QLineEdit* OptionName;
  QPushButton* OkButton;
  QPushButton* Button2;
  // Why the name cannot be used, or that it was cut at the byte limit.
  QLabel* NameProblem;
  void OptionNameChange();
};

class TForm1 : public QDialog {
  Q_OBJECT
 public:
  // services: what the report form sends through.
  explicit TForm1(ReportServices services, QWidget* parent = nullptr);
  ~TForm1() override;

  OptionsDialog& logic() { return *logic_; }
  QTreeWidget* TreeView;
  QStackedWidget* Notebook;
  QComboBox* settingsCmbo;
  QPushButton* SaveAsButton;
  QPushButton* DeleteButton;
  QPushButton* OkButton;
  QPushButton* ApplyButton;
  QPushButton* Button1;
  QPushButton* Button3;

  void TreeViewChange();
  void settingsCmboChange();
  void SaveAsButtonClick();
  void DeleteButtonClick();
  void ApplyButtonClick();
  void OkButtonClick();
  void Button1Click();
  void Button3Click();

  // On a screen whose available area is smaller than the window (a small
  // screen, or a large scale) the window takes that size and its contents
  // scroll, so that every control stays within reach; else it keeps its
  // designed size.
  void fitWithin(const QRect& available);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPages();
  void buildTree();
  // Runs a handler; an error shows the application's error box.
  template <typename F>
  void guarded(F&& f);
  // The logic's profile list into the list box.
  void showProfileCombo();
  // Runs an action that writes to the settings database, only over values
  // read from it; says why nothing was saved when the action returns why.
  template <typename F>
  void storeAction(F&& f);
  // The stored settings in place of the defaults shown so far.
  void reloadFromStore();
  // Once the window manager has framed the window: the window, frame and
  // title bar included, moved (and shrunk where the screen is too small)
  // onto the available screen, maximised too. False while the frame is not
  // known yet, and while the window is minimised.
  bool keepFrameOnScreen();
  // Checks the frame for a while: after a show and after every change of
  // state, as the window manager places the window anew each time.
  void checkFrameSoon();

  QScrollArea* scroller_ = nullptr;  // only while the screen is too small
  QTimer* frameCheck_ = nullptr;     // runs until the frame is known and settled
  int frameChecks_ = 0;
  int frameSteady_ = 0;  // checks in a row that found the frame known and unmoved
  QRect lastFrame_;
  ReportServices services_;
  WidgetControls controls_;
  StoreAccess store_;
  QLabel* storeNote_ = nullptr;
  // The close under way has said already that the database failed.
  bool closeSaid_ = false;
  std::unique_ptr<OptionsDialog> logic_;
};

}  // namespace options
