/*
 * Drives the options dialog, its name and report forms and its message box as real Qt widgets,
 * then reads the settings store back to see what they wrote. The usual path is: seed the store,
 * build TForm1, which loads the current profile in its constructor, change widgets found by object
 * name, press Apply or Exit, and read the keys again. Seeding therefore has to come before the
 * form is built. Modal windows block their caller in an event loop of their own, so a test arms a
 * handler before the call that opens one. Helper functions near the end measure captions against
 * the room they have, and three groups of checks without the fixture cover placement arithmetic
 * and key codes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QRadioButton>
#include <QFormLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <thread>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <tuple>

#include "engine/options/format_options.h"
#include "ide/shortcut.h"
#include "settings/option_table.h"
#include "options/instance_lock.h"
#include "options/mail.h"
#include "options/main_form.h"
#include "options/message_dialog.h"
#include "options/qt_support.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"
#include "options/test_helpers.h"
#include "tests/test_support.h"

namespace {

using options::testing::Boxes;

using namespace options;
using platform::registry::Hive;
using platform::registry::Key;

// Acts on the next modal window as soon as it shows.
void whenModal(std::function<void(QWidget*)> act) {
  // The timer lives on the heap because this function returns before the window opens; it then
  // fires inside the modal window's own event loop. Call it before the blocking call. If no modal
  // window comes up, the timer keeps polling and would act on whichever one shows later.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before act runs, since act may process events itself and a second tick would run
      // it twice on the same window. The timer is released with deleteLater because this lambda is
      // still running inside the timer's own signal.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(5);
}


// Keeps each message in the order sent and returns 0, which the report code takes as accepted by
// the mail program: it then says that the report was queued.
struct FakeMail : MailSender {
  std::vector<MailMessage> sent;
  int send(const MailMessage& m, const std::function<bool()>&) override {
    sent.push_back(m);
    return 0;
  }
};
// Keeps texts the forms copy away from the desktop clipboard, which some tests fill themselves
// before they paste from it.
struct FakeClipboard : Clipboard {
  std::vector<std::string> texts;
  void setText(const std::string& t) override { texts.push_back(t); }
};

// GoogleTest builds a new fixture for each test, so recorded boxes and mail start empty. The forms
// work on the mail, archive and clipboard objects held here by reference, so a form must be gone
// before the fixture is; the tests keep their forms as locals.
class FormsTest : public ::testing::Test {
 protected:
  // Opens the application's key anew on each call, creating it when it is absent, so a test can
  // seed an empty store and later read what a form wrote without sharing a handle with it.
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  // The fixed 42 ends up in the name of the report archive, which lets a test expect "/qumo42.zip"
  // instead of a changing number.
  ReportServices services() { return {mail, archive, clipboard, [] { return 42; }}; }
  // Finds by type and object name together, so a control of the wrong class counts as missing. The
  // failure is recorded with the name and null is still returned, because gtest's fatal assertions
  // need a function that returns void.
  template <typename W>
  W* child(QWidget& w, const char* name) {
    auto* c = w.findChild<W*>(name);
    EXPECT_TRUE(c) << name;
    return c;
  }

  // Declared first, so it is set up before the box recorder and the services and is torn down
  // after them.
  testing_support::Sandbox sandbox;
  // Records the text of message boxes in place of showing them. Its answer lets a delete go ahead,
  // which the test of deleting the last profile relies on.
  Boxes boxes;
  FakeMail mail;
  FakeClipboard clipboard;
  ZipArchiveWriter archive;
};

// Nothing is seeded, so these are the built-in defaults. The notebook has 34 pages for 22 tree
// nodes, so a node's position in the tree cannot serve as its page number.
TEST_F(FormsTest, FirstStart) {
  TForm1 form(services());
  EXPECT_EQ(form.windowTitle(), "Quillomate Options");
  EXPECT_EQ(form.size(), QSize(533, 488));
  int nodes = 0;
  // The iterator walks nested nodes too, not just the top level, and yields null after the last
  // one, which ends the loop.
  for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it) ++nodes;
  EXPECT_EQ(nodes, 22);
  EXPECT_EQ(form.Notebook->count(), 34);
  EXPECT_EQ(form.Notebook->currentIndex(), 0);
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default");
  EXPECT_FALSE(child<QCheckBox>(form, "VarLineUpColonsCheckBox")->isChecked());
  EXPECT_EQ(child<QSpinBox>(form, "ClassDeclarationsIndentSpin")->value(), 3);
  EXPECT_EQ(child<QLineEdit>(form, "IDERavaradeShortCut")->text(), "Ctrl+Alt+B");
  EXPECT_TRUE(child<QCheckBox>(form, "IDEAllowUndoCheckBox")->isChecked());
  EXPECT_TRUE(boxes.texts.empty());
}

// Exactly one match is required because values reach their controls by object name: with two
// widgets of one name, the value could go to the wrong one.
TEST_F(FormsTest, EveryProfileControlIsOnTheForm) {
  TForm1 form(services());
  for (auto name : profileControlNames()) {
    // The name is a view with a length and need not end in a zero byte, so the size is passed
    // along.
    QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    EXPECT_EQ(form.findChildren<QWidget*>(n).size(), 1) << name;
  }
  EXPECT_EQ(child<QSpinBox>(form, "IfIndentBlockSpin")->maximum(), 5);
  EXPECT_EQ(child<QSpinBox>(form, "AssignmentMinNumStatementsSpin")->minimum(), 1);
  // A QSpinBox stops at 99 unless told otherwise, so a field without a limit of its own needs its
  // maximum set explicitly.
  EXPECT_EQ(child<QSpinBox>(form, "VarMaxNumSpacesSpin")->maximum(), std::numeric_limits<int>::max());
  EXPECT_EQ(child<QComboBox>(form, "IFBeginOptionCombo")->itemText(2), "Move to IF Line");
  EXPECT_EQ(child<QComboBox>(form, "CaseConstantSingleLineOptionCombo")->itemText(2), "Move to CONSTANT Line");
  EXPECT_EQ(child<QComboBox>(form, "CaseSingleLineOptionCombo")->itemText(2), "Only Token On Line");
}

// Changing the current item switches the page within the same call, which is why the index can be
// checked with no events processed in between.
TEST_F(FormsTest, TreeChoosesThePage) {
  TForm1 form(services());
  for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it)
    if ((*it)->text(0) == "Constants") form.TreeView->setCurrentItem(*it);
  EXPECT_EQ(form.Notebook->currentIndex(), 10);
}

// Touches one control for each way of storing: a number and a list index as text under the
// profile, a memo as a line count with its lines, and an IDE option as a DWORD under Options,
// outside any profile.
TEST_F(FormsTest, ApplyStoresTheWidgetsValues) {
  TForm1 form(services());
  child<QSpinBox>(form, "IfIndentBlockSpin")->setValue(-3);
  child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(2);
  child<QPlainTextEdit>(form, "CommentPrgHeaderMemo")->setPlainText("one\ntwo\n");
  child<QComboBox>(form, "IDEMailIntegrationCombo")->setCurrentIndex(1);
  QTest::keyClick(&form, Qt::Key_Escape);  // Esc presses Apply
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\Constructs\\If\\Indents\\If\\Block"), "-3");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");
  // The newline after "two" ends the second line and does not begin a third, so "one\ntwo\n"
  // counts 2. The second form below gets the same text back, final newline included.
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Comments\\Prg Header Comment\\Line Count"), "2");
  EXPECT_EQ(root().openSubkey("Options")->dword("Bug-Enh Report Mail Integration"), 1u);

  // Built while the first form still exists, so the values it shows can only have come through the
  // store.
  TForm1 again(services());
  EXPECT_EQ(child<QSpinBox>(again, "IfIndentBlockSpin")->value(), -3);
  EXPECT_EQ(child<QPlainTextEdit>(again, "CommentPrgHeaderMemo")->toPlainText(), "one\ntwo\n");
}

// A captured key makes the shortcut field's whole text and goes no further:
// it is not typed, does not edit or paste, and presses no button by its
// access key, wherever the caret is; Apply stores a text that names that
// shortcut. A key that is not captured acts as usual.
TEST_F(FormsTest, ACapturedKeyIsTheShortcutFieldsWholeText) {
  TForm1 form(services());
  form.show();
  form.activateWindow();
  // A widget has focus only in the active window, and the window system activates windows in its
  // own time. Without this wait the focus checks below could fail for a reason that has nothing to
  // do with the keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The shortcut field is on page 1, and a control on a page that is not shown cannot take the
  // focus.
  form.TreeView->setCurrentItem(form.TreeView->topLevelItem(0)->child(0));
  ASSERT_EQ(form.Notebook->currentIndex(), 1);
  auto* edit = child<QLineEdit>(form, "IDERavaradeShortCut");
  edit->setFocus();
  // A marker: if Ctrl+V or Shift+Ins reached the line edit as a paste, this word would turn up in
  // the field.
  QApplication::clipboard()->setText("pasted");
  // A box or form that a key opens is closed and named.
  std::vector<std::string> opened;
  QTimer closer;
  // Polls for the whole test, unlike whenModal, as it is not known which key might open something.
  // A key that did open a box would otherwise block the test in that box's event loop.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      opened.push_back(w->windowTitle().toStdString());
      w->close();
    }
  });
  closer.start(5);

  // The shortCut value is the modifier bits joined with a virtual key code: Ctrl+Tab is scCtrl |
  // 0x09, and a letter uses its upper-case character code.
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    ide::ShortCut shortCut;
  };
  // Chosen for what they would do in a plain line edit: F types, BkSp and Del edit, Shift+Ins and
  // Ctrl+V paste, Ctrl+A and Shift+Home select. In the expected text the modifiers stand in the
  // order Shift, Ctrl, Alt, whatever the order of the flags.
  const Case cases[] = {
      {Qt::Key_F, Qt::AltModifier, "Alt+F", ide::scAlt | 'F'},
      {Qt::Key_F, Qt::ShiftModifier, "Shift+F", ide::scShift | 'F'},
      {Qt::Key_F, Qt::NoModifier, "F", 'F'},
      {Qt::Key_Backspace, Qt::NoModifier, "BkSp", 0x08},
      {Qt::Key_Delete, Qt::NoModifier, "Del", 0x2E},
      {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Ins", ide::scShift | 0x2D},
      {Qt::Key_V, Qt::ControlModifier, "Ctrl+V", ide::scCtrl | 'V'},
      {Qt::Key_A, Qt::ControlModifier, "Ctrl+A", ide::scCtrl | 'A'},
      {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+B", ide::scCtrl | ide::scAlt | 'B'},
      {Qt::Key_B, Qt::AltModifier, "Alt+B", ide::scAlt | 'B'},  // the access key of "Report &Bug"
      {Qt::Key_A, Qt::AltModifier, "Alt+A", ide::scAlt | 'A'},  // and of "&Apply"
      {Qt::Key_Home, Qt::ShiftModifier, "Shift+Home", ide::scShift | 0x24},
      {Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+F12", ide::scShift | ide::scCtrl | 0x7B},
      {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab", ide::scCtrl | 0x09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int caret : {0, 3, -1}) {  // at the start, within, everything selected
      // Set back before each key, so anything left of the old text shows that the key edited the
      // field where it should have replaced the whole of it.
      edit->setText("Ctrl+Alt+G");
      if (caret < 0) edit->selectAll();
      else edit->setCursorPosition(caret);
      QTest::keyClick(edit, c.key, c.mods);
      EXPECT_EQ(edit->text().toStdString(), c.text) << "caret " << caret;
      EXPECT_TRUE(edit->hasFocus());
    }
    // Once per key is enough, since the three caret positions have just been shown to end in the
    // same text.
    form.ApplyButton->click();
    auto stored = root().openSubkey("Options")->string("RavaradeShortCut");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, c.text);
    EXPECT_EQ(ide::TextToShortCut(*stored), c.shortCut);
    // From text to code and back must give the same spelling, so what is stored is the standard
    // form of the shortcut and not just one that happens to parse.
    EXPECT_EQ(ide::ShortCutToText(ide::TextToShortCut(*stored)), *stored);
  }
  // The streamed part is evaluated only on failure, when the list holds at least one title, so
  // front() has something to return.
  EXPECT_TRUE(opened.empty()) << opened.front();

  // Not captured: a modifier alone, a key no shortcut names (typed), text
  // pasted, and the dialog's own keys.
  edit->setText("Ctrl+Alt");
  QTest::keyClick(edit, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), "Ctrl+Alt");
  // setText left the caret at the end, so the plus sign and then the pasted word are appended.
  // This also shows that typing and pasting still work in a field that captures keys.
  QTest::keyClicks(edit, "+");
  EXPECT_EQ(edit->text(), "Ctrl+Alt+");
  edit->paste();
  EXPECT_EQ(edit->text(), "Ctrl+Alt+pasted");
  edit->setText("Ctrl+Alt+Q");
  QTest::keyClick(edit, Qt::Key_Escape);  // presses Apply
  EXPECT_EQ(root().openSubkey("Options")->string("RavaradeShortCut"), "Ctrl+Alt+Q");
  // Tab without a modifier keeps its usual job of moving the focus, while Ctrl+Tab was captured as
  // a shortcut above.
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_FALSE(edit->hasFocus()) << "Tab moves on";
  EXPECT_EQ(edit->text(), "Ctrl+Alt+Q");
  EXPECT_TRUE(opened.empty());
}

TEST_F(FormsTest, SaveAsThroughTheNameForm) {
  TForm1 form(services());
  child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(3);
  // Armed before the Save As click further down, because that click does not return until the name
  // form has closed.
  whenModal([](QWidget* w) {
    auto* f = qobject_cast<TSaveOptionAsForm*>(w);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->OkButton->isEnabled());
    EXPECT_EQ(f->NameProblem->text(), "");
    const QString cut = "The name was cut at 98 bytes, the most a profile name can hold (a letter such as \u00e9 "
                        "takes two).";
    struct Case {
      QString typed, kept, said;
      bool ok;
    };
    // The limit counts bytes, not letters. Sixty two-byte letters are 120 bytes and are cut to 49,
    // which is 98. With an "x" in front, 48 of them make 97 bytes; a 49th would reach 99, so the
    // name ends one byte short. A name of exactly 98 gives no message, which also shows that the
    // earlier one is cleared. An empty name only disables OK, and a backslash is kept in the field
    // but refused.
    const Case cases[] = {
        {"A\\B", "A\\B", "This name cannot be used: it holds a backslash.", false},
        {QString(120, 'n'), QString(98, 'n'), cut, true},
        {QString(60, QChar(0xE9)), QString(49, QChar(0xE9)), cut, true},
        {"x" + QString(60, QChar(0xE9)), "x" + QString(48, QChar(0xE9)), cut, true},  // no half letter
        {QString(98, 'n'), QString(98, 'n'), "", true},
        {"", "", "", false},
        {"Mine", "Mine", "", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed.left(12).toStdString());
      f->OptionName->setText(c.typed);
      EXPECT_EQ(f->OptionName->text(), c.kept);
      EXPECT_EQ(f->NameProblem->text(), c.said);
      EXPECT_EQ(f->OkButton->isEnabled(), c.ok);
    }
    // Typed past the limit: the key is refused and said.
    f->OptionName->setText(QString(98, 'n'));
    // The name of exactly 98 bytes set just before cleared the message, so the one checked after
    // this key was caused by the key.
    QTest::keyClick(f->OptionName, Qt::Key_A);
    EXPECT_EQ(f->OptionName->text(), QString(98, 'n'));
    EXPECT_EQ(f->NameProblem->text(), cut);
    f->OptionName->setText("Mine");
    f->OkButton->click();
  });
  form.SaveAsButton->click();
  EXPECT_EQ(form.settingsCmbo->currentText(), "Mine");
  EXPECT_TRUE(form.DeleteButton->isEnabled());
  // The 3 was chosen in the widget and Apply was not pressed: Save As stores what the controls
  // show under the new name and makes that profile the current one.
  EXPECT_EQ(root().subkeyDefault("Settings\\Mine\\General\\Keyword Conversion"), "3");
  EXPECT_EQ(root().subkeyDefault("Preferences\\LastUser"), "Mine");
}

// After Save As and Delete the list shows the new state before the box
// about the new current profile shows.
TEST_F(FormsTest, TheListShowsTheNewProfileBeforeTheBoxAboutIt) {
  // Every profile holds a value the dialog cannot show, so a box follows.
  for (const char* p : {"Default", "P1"})
    root().setSubkeyDefault(std::string("Settings\\") + p + "\\General\\Keyword Conversion", "9x");
  // The box about P1 comes up while the form is being built, before the sink below is installed.
  // It goes to the fixture's recorder and is absent from the expected list.
  root().setSubkeyDefault("Preferences\\LastUser", "P1");
  TForm1 form(services());
  std::vector<std::string> seen;  // each box's start, and what the list showed then
  // The fixture's recorder keeps texts only, while this test also needs what the list showed at
  // that moment. Answering IDYES lets the delete go ahead.
  auto previous = platform::setMessageBoxSink([&](const platform::MessageBoxCall& call) {
    // Cuts the long box down to its opening words. The delete question has no " cannot" in it, so
    // find returns npos and substr keeps the whole text.
    seen.push_back(call.text.substr(0, call.text.find(" cannot")) + " | " + form.settingsCmbo->currentText().toStdString());
    return static_cast<int>(platform::IDYES);
  });
  whenModal([](QWidget* w) {
    auto* f = qobject_cast<TSaveOptionAsForm*>(w);
    ASSERT_TRUE(f);
    f->OptionName->setText("Copy");
    f->OkButton->click();
  });
  form.SaveAsButton->click();
  form.DeleteButton->click();
  // Put back before the checks, because the sink refers to locals of this test and must not
  // outlive them.
  platform::setMessageBoxSink(std::move(previous));
  // Save As carries the unreadable value into Copy, so a box follows with the list already on
  // Copy. The delete question still sees Copy, as nothing is removed until it is answered. After
  // that Default becomes current, though P1 exists too, and its own bad value brings the third
  // box.
  EXPECT_EQ(seen, (std::vector<std::string>{"These settings of the profile \"Copy\" | Copy",
                                            "Delete Profile - Copy | Copy",
                                            "These settings of the profile \"Default\" | Default"}));
}

// With no profile left in the store the list still offers Default, which has nothing stored and so
// cannot be deleted. LastUser moves to Default at the delete itself, without waiting for Apply.
TEST_F(FormsTest, DeletingTheLastProfileShowsDefault) {
  root().setSubkeyDefault("Settings\\Only\\General\\Keyword Conversion", "1");
  root().setSubkeyDefault("Preferences\\LastUser", "Only");
  TForm1 form(services());
  form.DeleteButton->click();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Delete Profile - Only"});
  EXPECT_EQ(form.settingsCmbo->count(), 1);
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default");
  EXPECT_FALSE(form.DeleteButton->isEnabled());
  EXPECT_FALSE(root().openSubkey("Settings\\Only"));
  EXPECT_EQ(root().subkeyDefault("Preferences\\LastUser"), "Default");
  form.ApplyButton->click();
  EXPECT_FALSE(root().openSubkey("Settings\\Only")) << "Apply does not bring it back";
}

TEST_F(FormsTest, AValueTheControlCannotShowIsSaidAndApplyKeepsItUntilTheUserChangesIt) {
  // One misfit for each way a control can fail: 20 is above this field's maximum of 15, 9 is past
  // the end of the list, 7 is above a maximum of 5, and "abc" is no on/off value. The box tells
  // what the formatter makes of each as well as what the control shows, since the two differ.
  root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "20");
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "9");
  root().setSubkeyDefault("Settings\\Default\\Constructs\\If\\Indents\\If\\Block", "7");
  root().setSubkeyDefault("Settings\\Default\\VarTypes\\VarSection\\Line Up Colons", "abc");
  // A text field can show any text, so this one is not named in the box. Its modifiers are in a
  // different order from the one the dialog writes, and Apply must still leave it as it is.
  root().createSubkey("Options")->setString("BugShortCut", "Ctrl+Shift+Q");
  TForm1 form(services());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "These settings of the profile \"Default\" cannot be shown as they are stored. Apply and Save As keep "
            "each as it is stored unless you change it here:\n"
            "General\\Indent Chars/Indent: '20': the formatter uses 20; the field shows 15\n"
            "General\\Keyword Conversion: '9': the formatter takes it as Lower Case; the list shows no choice\n"
            "Constructs\\If\\Indents\\If\\Block: '7': the formatter uses 7; the field shows 5\n"
            "VarTypes\\VarSection\\Line Up Colons: 'abc': the formatter takes it as off; the box is clear");
  auto* indent = child<QSpinBox>(form, "NumberOfIndentCharsCombo");
  EXPECT_EQ(indent->value(), 15);
  // An index of -1 means that no entry is selected, which keeps a user from taking some entry for
  // the stored choice.
  EXPECT_EQ(child<QComboBox>(form, "KeywordConversionBox")->currentIndex(), -1);
  EXPECT_EQ(child<QSpinBox>(form, "IfIndentBlockSpin")->value(), 5);
  EXPECT_EQ(child<QLineEdit>(form, "IDEBugShortCut")->text(), "Ctrl+Shift+Q");

  auto stored = [this](std::string_view path) {
    return root().subkeyDefault("Settings\\Default\\" + std::string(path));
  };
  QTest::keyClick(&form, Qt::Key_Escape);  // Apply
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "20");
  EXPECT_EQ(stored("General\\Keyword Conversion"), "9");
  EXPECT_EQ(stored("Constructs\\If\\Indents\\If\\Block"), "7");
  EXPECT_EQ(stored("VarTypes\\VarSection\\Line Up Colons"), "abc");
  // These two were not in the store, so Apply wrote them from the controls. That proves Apply did
  // run and passed over just the values named in the box.
  EXPECT_EQ(stored("General\\Indent Character"), "1");
  EXPECT_EQ(stored("VarTypes\\VarSection\\Max Number of Spaces"), "50");
  EXPECT_EQ(root().openSubkey("Options")->string("BugShortCut"), "Ctrl+Shift+Q");

  // Down and up again: the user's 15 is written.
  QTest::keyClick(indent, Qt::Key_Down);
  // Together with the key before it the field goes 15, 14, 15 and ends at the number it showed
  // when loaded. Comparing the first and last number would miss this edit, so what counts is that
  // the user changed the field at all.
  QTest::keyClick(indent, Qt::Key_Up);
  child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(1);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "15");
  EXPECT_EQ(stored("General\\Keyword Conversion"), "1");
  // This field was not touched, so its 7 stays even while its neighbours are written: the stored
  // value is kept or replaced control by control.
  EXPECT_EQ(stored("Constructs\\If\\Indents\\If\\Block"), "7");
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// Every value the engine reads, as the window shows it and as the engine
// reads it from the store.
void expectShownAsTheEngineReads(TForm1& form, const engine::FormatOptions& engine) {
  using settings::OptionTable;
  WidgetControls shown(form);
  // Shared by the single options and the group members. Any value but 0 counts as a checked box. A
  // list of lines cannot be held in a 16-bit number, so nothing is compared for that kind.
  auto expect = [&](std::string_view name, settings::Kind kind, std::int16_t value, const std::string& path) {
    switch (kind) {
      case settings::Kind::Integer:
        EXPECT_EQ(shown.spinText(name), std::to_string(value)) << path;
        break;
      case settings::Kind::Boolean:
        EXPECT_EQ(shown.checked(name), value != 0) << path;
        break;
      case settings::Kind::ListChoice:
        EXPECT_EQ(shown.itemIndex(name), value) << path;
        break;
      case settings::Kind::LineList:
        break;
    }
  };
  int compared = 0;
  for (const auto& o : OptionTable::options()) {
    // Options that the engine does not read have no engine value to set against the control.
    if (!o.engineReads) continue;
    expect(controlName(o.id), o.kind, engine.value(o.id), std::string(o.path));
    ++compared;
  }
  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m) {
      auto member = static_cast<settings::GroupMember>(m);
      std::string_view name = memberControlName(g.id, member);
      // An empty name means that the group has no control for this member, so there is nothing to
      // compare and the member is not counted.
      if (name.empty()) continue;
      expect(name, OptionTable::memberKind(member), engine.group(g.id)[m], OptionTable::memberPath(g.id, member));
      ++compared;
    }
  // Written as numbers on purpose: 76 options and 67 group members. Were the loops to pass over
  // entries, the checks inside them would still succeed, and this total would be the one to fail.
  // Adjust it when an option or a group member is added.
  EXPECT_EQ(compared, 76 + 67);
}

TEST_F(FormsTest, OnAnEmptyStoreTheDialogShowsWhatTheEngineUsesAndApplyChangesNoFormatting) {
  TForm1 form(services());
  // Built before Apply, so it holds what the engine uses with nothing stored. The one named
  // applied is built afterwards from a full profile, and the two must agree value by value.
  engine::FormatOptions engine;
  expectShownAsTheEngineReads(form, engine);
  EXPECT_FALSE(child<QCheckBox>(form, "VarLineUpColonsCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(form, "ConstLineUpColonsCheckBox")->isChecked());

  form.ApplyButton->click();
  // The default has turned into a stored "0". From here on the profile no longer depends on
  // built-in defaults, so a wrong value written here would change the formatting.
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\VarTypes\\VarSection\\Line Up Colons"), "0");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\VarTypes\\ConstSection\\Line Up Equals"), "0");
  engine::FormatOptions applied;
  for (const auto& o : settings::OptionTable::options())
    EXPECT_EQ(applied.value(o.id), engine.value(o.id)) << o.path;
  for (const auto& g : settings::OptionTable::groups()) EXPECT_EQ(applied.group(g.id), engine.group(g.id)) << g.prefix;

  // And a profile holding every value: shown as the engine reads it.
  TForm1 again(services());
  expectShownAsTheEngineReads(again, applied);
}

// Exit and Apply are separate: Exit writes the window placement and leaves the profile and
// LastUser alone, so edits that were not applied are dropped.
TEST_F(FormsTest, ExitRecordsThePlacement) {
  TForm1 form(services());
  form.show();
  form.OkButton->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(root().subkeyDefault("Preferences\\LastUser")) << "none was stored";
  auto placement = root().openSubkey("Window Placement\\MainWindow");
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->dword("ShowCmd"), 1u);
  // The store holds unsigned DWORDs, but a screen coordinate may be negative, so both sides are
  // turned back into signed numbers before they are compared.
  EXPECT_LT(static_cast<std::int32_t>(*placement->dword("NormPosLeft")),
            static_cast<std::int32_t>(*placement->dword("NormPosRight")));
  EXPECT_FALSE(root().openSubkey("Settings")) << "Exit saves no profile";
}

TEST_F(FormsTest, StoredPlacementIsRestoredWhenShown) {
  auto key = *root().createSubkey("Window Placement\\MainWindow");
  // 573 - 40 is 533 and 538 - 50 is 488, the form's own size, so nothing but the position differs
  // from a first start.
  for (auto [name, v] : {std::pair{"ShowCmd", 1}, std::pair{"NormPosLeft", 40}, std::pair{"NormPosTop", 50},
                         std::pair{"NormPosRight", 573}, std::pair{"NormPosBottom", 538}})
    key.setDword(name, static_cast<std::uint32_t>(v));
  TForm1 form(services());
  form.show();
  // geometry() leaves out the window frame, so the stored rectangle describes the client area and
  // not the outer edge with the title bar.
  EXPECT_EQ(form.geometry().topLeft(), QPoint(40, 50));
  form.close();
}

TEST(WindowPlacement, KeptWithinTheArea) {
  const ScreenRect area{0, 0, 1024, 740};
  struct Case {
    ScreenRect stored, kept;
  };
  // The rectangle is moved and keeps its size. For the second row, 1024 - 533 gives left 491 and
  // 740 - 488 gives top 252. One larger than the area goes to its top-left corner and runs over at
  // the right and bottom. The last row sits at the 32-bit limit, where adding a size to a position
  // could overflow; it is 10 wide and ends at 1024, so it starts at 1014.
  for (const Case& c : {
           Case{{40, 50, 573, 538}, {40, 50, 573, 538}},                // on screen: as stored
           Case{{1200, 900, 1733, 1388}, {491, 252, 1024, 740}},        // beyond the right and bottom
           Case{{-300, -20, 233, 468}, {0, 0, 533, 488}},               // beyond the left and top
           Case{{0, 0, 1066, 976}, {0, 0, 1066, 976}},                  // larger: top-left corner on screen
           Case{{900, 500, 1966, 1476}, {0, 0, 1066, 976}},
           Case{{INT32_MAX - 10, 0, INT32_MAX, 10}, {1014, 0, 1024, 10}},
       }) {
    ScreenRect kept = keptWithin(c.stored, area);
    // Compared as tuples so that gtest can compare the four edges at once and print them when they
    // differ.
    EXPECT_EQ(std::tuple(kept.left, kept.top, kept.right, kept.bottom),
              std::tuple(c.kept.left, c.kept.top, c.kept.right, c.kept.bottom))
        << c.stored.left << "," << c.stored.top;
  }
}

TEST(WindowPlacement, TheFrameIsKeptWithinTheArea) {
  const ScreenRect area{0, 0, 800, 600};
  const FrameMargins frame{1, 20, 1, 1};  // a title bar of 20
  struct Case {
    ScreenRect client, kept;
  };
  // The client area must leave room for the frame around it. At 0,0 the title bar would lie above
  // the screen, so the client moves to 1,20. On the far side the right edge is 800 - 1 = 799 and
  // the left 799 - 533 = 266; the bottom is 599 and the top 111. The rows at INT32_MIN and
  // INT32_MAX would overflow if the margins were applied in 32 bits. When not everything fits, the
  // top-left corner wins.
  for (const Case& c : {
           Case{{40, 50, 573, 538}, {40, 50, 573, 538}},
           Case{{0, 0, 533, 488}, {1, 20, 534, 508}},                     // the title bar above the screen
           Case{{-3000, -3000, -2467, -2512}, {1, 20, 534, 508}},
           Case{{INT32_MIN, INT32_MIN, INT32_MIN + 533, INT32_MIN + 488}, {1, 20, 534, 508}},
           Case{{INT32_MAX - 533, INT32_MAX - 488, INT32_MAX, INT32_MAX}, {266, 111, 799, 599}},
           Case{{0, 0, 800, 600}, {1, 20, 801, 620}},                     // larger: the title bar stays
       }) {
    ScreenRect kept = clientKeptWithin(c.client, frame, area);
    EXPECT_EQ(std::tuple(kept.left, kept.top, kept.right, kept.bottom),
              std::tuple(c.kept.left, c.kept.top, c.kept.right, c.kept.bottom))
        << c.client.left << "," << c.client.top;
  }
}

// In every stored state, normal, minimised or maximised, the frame with its
// title bar is on the screen, and so is the window once restored.
TEST_F(FormsTest, AStoredPlacementOffTheScreenIsBroughtOnIt) {
  struct Stored {
    std::int32_t left, top, right, bottom;
  };
  // Three show states by five positions, each with a form of its own. The last position is 600
  // wide and 10 high at opposite ends of the 32-bit range, so sums and differences of its edges
  // are put to the test as well.
  for (std::int32_t showCmd : {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED})
    for (const Stored& at : {Stored{5000, 4000, 5533, 4488}, Stored{-900, -700, -367, -212},
                             Stored{-3000, -3000, -2467, -2512}, Stored{700, 10, 1233, 498},
                             Stored{INT32_MAX - 600, INT32_MIN, INT32_MAX, INT32_MIN + 10}}) {
      SCOPED_TRACE("ShowCmd " + std::to_string(showCmd) + " at " + std::to_string(at.left) + "," +
                   std::to_string(at.top));
      // Seeded again on every pass, because closing the form at the end of the previous one wrote
      // its own placement over these values.
      auto key = *root().createSubkey("Window Placement\\MainWindow");
      for (auto [name, v] : {std::pair{"ShowCmd", showCmd}, std::pair{"NormPosLeft", at.left},
                             std::pair{"NormPosTop", at.top}, std::pair{"NormPosRight", at.right},
                             std::pair{"NormPosBottom", at.bottom}})
        key.setDword(name, static_cast<std::uint32_t>(v));
      TForm1 form(services());
      form.show();
      QTest::qWait(100);  // the frame check after the show
      QRect available = form.screen()->availableGeometry();
      auto onScreen = [&](const char* when) {
        EXPECT_TRUE(available.contains(form.frameGeometry()))
            << when << ": frame at " << form.frameGeometry().x() << "," << form.frameGeometry().y();
        EXPECT_TRUE(available.contains(form.geometry())) << when;
      };
      onScreen("as shown");
      EXPECT_EQ(form.isMinimized(), showCmd == SW_SHOWMINIMIZED);
      EXPECT_EQ(form.isMaximized(), showCmd == SW_SHOWMAXIMIZED);
      // The normal position is checked separately: a maximised window is on the screen whatever
      // its stored normal rectangle says, and a bad one would show only when the window is
      // restored.
      bringToFront(form);
      form.showNormal();
      QTest::qWait(100);
      onScreen("restored");
      form.OkButton->click();
      auto stored = [&](const char* name) { return static_cast<std::int32_t>(*key.dword(name)); };
      // A QRect made from two points includes its bottom-right point, while the stored right and
      // bottom lie one past the last pixel: a stored right of 573 becomes 572 here.
      EXPECT_TRUE(available.contains(QRect(QPoint(stored("NormPosLeft"), stored("NormPosTop")),
                                           QPoint(stored("NormPosRight") - 1, stored("NormPosBottom") - 1))))
          << "the placement written on closing is on screen";
    }
}

TEST_F(FormsTest, OnAScreenSmallerThanTheWindowItsContentsScroll) {
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "1");
  TForm1 form(services());
  form.show();
  form.fitWithin(QRect(0, 0, 512, 384));  // 1024x768 at scale 2
  // The window system takes the new size in its own time.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return form.frameGeometry().width() <= 512 && form.frameGeometry().height() <= 384; }, 30000))
      << form.frameGeometry().width() << "x" << form.frameGeometry().height();
  // Looks among the form's direct children only, so that a scroll area inside one of the pages is
  // not taken for the one that wraps the whole contents.
  auto* scroll = form.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(scroll->widget()->isAncestorOf(form.OkButton));
  EXPECT_TRUE(form.OkButton->isVisible());
  scroll->ensureWidgetVisible(form.ApplyButton);
  // The button's corner is mapped into the viewport's coordinates, so containment means that the
  // whole button can be seen and clicked, not merely that it exists further down.
  EXPECT_TRUE(scroll->viewport()->rect().contains(
      QRect(form.ApplyButton->mapTo(scroll->viewport(), QPoint(0, 0)), form.ApplyButton->size())))
      << "scrolled into reach";
  // The controls have to keep working inside the scroll area: this changes the stored 1 to 3
  // through the usual Apply.
  child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(3);
  form.ApplyButton->click();
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "3");

  // 533 by 488 fits into this area, so the form goes back to its full size; having been made small
  // once leaves no trace.
  form.fitWithin(QRect(0, 0, 1024, 768));
  EXPECT_EQ(form.size(), QSize(533, 488));
  QTest::keyClick(&form, Qt::Key_Return);  // Exit, the default button
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(root().openSubkey("Window Placement\\MainWindow"));
}

// The box at start names every value the controls cannot show, however
// many: a short summary, and the full list in a scrolling area, all within
// the screen.
TEST_F(FormsTest, AStartBoxOfEveryProfileValueFitsTheScreen) {
  for (const auto& path : settings::OptionTable::allPaths())
    root().setSubkeyDefault("Settings\\Default\\" + path, "9x");
  root().setSubkeyDefault("Settings\\Default\\General\\Comments\\Prg Header Comment\\Line Count", "9x");
  // Routes message boxes to the real dialog in place of the fixture's recorder, as its size and
  // contents are what is measured here.
  auto previous = platform::setMessageBoxSink(showMessageDialog);
  // Copied out by the handler, because the dialog is gone by the time the checks run.
  QRect box, available, ok;
  QString summary, details;
  // Armed ahead of the constructor call below, since the box opens while the form is still being
  // built.
  whenModal([&](QWidget* w) {
    auto* m = qobject_cast<QDialog*>(w);
    ASSERT_TRUE(m);
    box = m->frameGeometry();
    available = m->screen()->availableGeometry();
    QAbstractButton* button = m->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ok = QRect(button->mapTo(m, QPoint(0, 0)) + box.topLeft(), button->size());
    summary = m->findChild<QLabel*>("Summary")->text();
    // The details are read only when they are really on view. Were the box to show the short
    // layout, the text would stay empty and the line count below would fail.
    if (auto* area = m->findChild<QPlainTextEdit*>("Details"); area && area->isVisible())
      details = area->toPlainText();
    button->click();
  });
  TForm1 form(services());
  platform::setMessageBoxSink(std::move(previous));
  EXPECT_TRUE(available.contains(box)) << box.width() << " x " << box.height();
  EXPECT_TRUE(box.contains(ok));
  EXPECT_TRUE(summary.startsWith("These settings of the profile \"Default\" cannot be shown as they are stored."))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("145 entries")) << summary.toStdString();
  // The details hold one line per entry and nothing else, so their line count must equal the
  // number given in the summary.
  EXPECT_EQ(details.split('\n').size(), 145);
  EXPECT_TRUE(details.contains("Constructs\\Case\\Else\\Indents\\EndKeyword: '9x'")) << details.toStdString();
}

// A long text that is no list is not counted as one; the long box answers
// as the short one does.
TEST_F(FormsTest, ALongTextThatIsNoListIsShownWhole) {
  struct Case {
    const char* what;
    std::string text;
    unsigned style;
    QDialogButtonBox::StandardButton pressed;
    int answer;
    const char* said;
  };
  // Twenty paragraphs parted by blank lines must not be announced as a list, while a heading
  // followed by twenty single lines must be. The heading is not counted: the expected text says
  // 20, not 21.
  std::string lines, list = "Named:";
  for (int n = 0; n < 20; ++n) lines += "Line " + std::to_string(n) + " of a message.\n\n";
  for (int n = 0; n < 20; ++n) list += "\nEntry " + std::to_string(n);
  const Case cases[] = {
      {"paragraphs", lines, platform::MB_OK, QDialogButtonBox::Ok, platform::IDOK, "The whole text is below."},
      {"one long line", std::string(3000, 'w'), platform::MB_OKCANCEL, QDialogButtonBox::Cancel, platform::IDCANCEL,
       "The whole text is below."},
      {"a list", list, platform::MB_YESNO, QDialogButtonBox::Yes, platform::IDYES, "The list below has 20 entries."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString summary;
    whenModal([&](QWidget* w) {
      summary = w->findChild<QLabel*>("Summary")->text();
      w->findChild<QDialogButtonBox*>()->button(c.pressed)->click();
    });
    // Blocks until the handler has pressed the button, then returns the matching ID. The style
    // picks the buttons on offer: MB_OKCANCEL with Cancel pressed gives IDCANCEL.
    EXPECT_EQ(showMessageDialog({nullptr, c.text, "Title", c.style}), c.answer);
    EXPECT_TRUE(summary.endsWith(c.said)) << summary.toStdString();
  }
}

// The long box's summary takes the width beside its icon: no gap after the
// icon, and it ends where the text below it ends.
TEST_F(FormsTest, TheLongBoxSummaryTakesTheWidthBesideTheIcon) {
  std::string text = "The report could not be sent:";
  for (int n = 0; n < 30; ++n) text += "\nEntry " + std::to_string(n);
  QRect icon, summary, details;
  int spacing = 0;
  whenModal([&](QWidget* w) {
    auto* picture = w->findChild<QLabel*>("Icon");
    // Measures the picture, not its label. A label stretched wider than its picture would hide the
    // very gap this test looks for.
    icon = QRect(picture->pos(), picture->pixmap().deviceIndependentSize().toSize());
    summary = w->findChild<QLabel*>("Summary")->geometry();
    details = w->findChild<QPlainTextEdit*>("Details")->geometry();
    spacing = w->layout()->spacing();
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  showMessageDialog({nullptr, text, "Title", platform::MB_OK | platform::MB_ICONERROR});
  ASSERT_TRUE(icon.isValid());
  // Allows twice the layout's spacing, counted as at least 6, so a style that reports a small
  // spacing or none still has 12 pixels of tolerance.
  EXPECT_LE(summary.left() - icon.right(), 2 * std::max(spacing, 6)) << "beside the icon";
  EXPECT_EQ(summary.right(), details.right());
}

// An IDE option the page could not show is written once the user changes
// its control, by list, check box or typing.
TEST_F(FormsTest, AnIdeOptionTheUserChangesIsWritten) {
  auto ide = *root().createSubkey("Options");
  // Three misfits: an index past the end of the list, an on/off value of 2, and a number where the
  // shortcut's text is expected.
  ide.setDword("Bug-Enh Report Mail Integration", 9);
  ide.setDword("UndoAfterRavarade", 2);
  ide.setDword("BugShortCut", 7);
  TForm1 form(services());
  form.show();
  auto* mail = child<QComboBox>(form, "IDEMailIntegrationCombo");
  EXPECT_EQ(mail->currentIndex(), -1);
  mail->setCurrentIndex(2);
  child<QCheckBox>(form, "IDEAllowUndoCheckBox")->setChecked(false);
  auto* bug = child<QLineEdit>(form, "IDEBugShortCut");
  QTest::keyClick(bug, Qt::Key_F9);  // captured as the shortcut
  form.ApplyButton->click();
  EXPECT_EQ(ide.dword("Bug-Enh Report Mail Integration"), 2u);
  EXPECT_EQ(ide.dword("UndoAfterRavarade"), 0u);
  // The value was a DWORD of 7 before. Once the user has set a key it is stored as text, so the
  // type changes along with the value.
  EXPECT_EQ(ide.string("BugShortCut"), "F9");
  form.close();
}

// With the widgets: values the controls cannot show, each alone in a
// complete store, are left exactly as stored by an untouched Apply (Esc).
TEST_F(FormsTest, AnUntouchedApplyLeavesTheStoreAsItWas) {
  const std::string comment = "Settings\\Default\\General\\Comments\\Prg Header Comment\\";
  // The value is put in by a function because the cases differ in type and in the number of keys
  // they write.
  struct Case {
    std::string what;
    std::function<void(Key&)> store;
  };
  const Case cases[] = {
      {"a mail integration of 9",
       [](Key& r) { r.createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", 9); }},
      {"an undo setting of 2", [](Key& r) { r.createSubkey("Options")->setDword("UndoAfterRavarade", 2); }},
      {"a shortcut stored as a number", [](Key& r) { r.createSubkey("Options")->setDword("BugShortCut", 7); }},
      {"a line count beyond an unreadable line",
       [&](Key& r) {
         r.setSubkeyDefault(comment + "Line Count", "3");
         r.setSubkeyDefault(comment + "Line0", "first");
         r.setSubkeyDefault(comment + "Line1", std::string(300, 'x'));
       }},
      {"a line count without its line", [&](Key& r) { r.setSubkeyDefault(comment + "Line Count", "1"); }},
      {"lines ending in an empty one",
       [&](Key& r) {
         r.setSubkeyDefault(comment + "Line Count", "2");
         r.setSubkeyDefault(comment + "Line0", "first");
         r.setSubkeyDefault(comment + "Line1", "");
       }},
      {"a list entry beyond the list",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "9"); }},
      {"a LastUser that cannot be a profile name",
       [](Key& r) { r.setSubkeyDefault("Preferences\\LastUser", "a\\b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one sandbox, so what the previous one left behind is removed first.
    root().deleteSubkey("Settings");
    root().deleteSubkey("Options");
    root().deleteSubkey("Preferences");
    {
      // This Apply fills the store with a complete set of values. Without it the Apply under test
      // would add the absent ones, and those would show up as changes. The inner block ends the
      // form before the odd value goes in.
      TForm1 first(services());
      first.ApplyButton->click();
    }
    // The case functions take a Key by non-const reference, so the temporary that root() returns
    // needs a name.
    Key r = root();
    c.store(r);
    const std::string before = testing_support::storeDump();
    TForm1 form(services());
    // Compared twice, so that a change made by merely opening the form is told apart from one made
    // by Apply.
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "opening";
    QTest::keyClick(&form, Qt::Key_Escape);  // Apply
    // The one exception: Apply records which profile is current, so a LastUser that cannot name a
    // profile is replaced by Default.
    if (c.what.starts_with("a LastUser")) {
      EXPECT_EQ(root().subkeyDefault("Preferences\\LastUser"), "Default") << "Apply stores the choice";
      continue;
    }
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "Apply";
  }
}

TEST_F(FormsTest, EnhancementFormShrinks) {
  TTextEntryForm form(services());
  whenModal([](QWidget* w) {
    auto* f = qobject_cast<TTextEntryForm*>(w);
    ASSERT_TRUE(f);
    // An enhancement request attaches no source, so the file group is hidden. The fixed height and
    // button positions show that the form closes up over that space and leaves no hole.
    EXPECT_FALSE(f->FileGroupBox->isVisible());
    EXPECT_EQ(f->height(), 289);
    EXPECT_EQ(f->OKButton->y(), 226);
    EXPECT_EQ(f->CancelButton->y(), 226);
    f->Memo->setPlainText("More speed.");
    f->OKButton->click();
  });
  form.SendEnhancementRequest();
  ASSERT_EQ(mail.sent.size(), 1u);
  // An enhancement request gets a blank line and a fixed closing line after the user's text. A bug
  // report is sent with the text alone, as a later test shows.
  EXPECT_EQ(mail.sent[0].body,
            "More speed.\n\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0");
  EXPECT_EQ(form.InfoLabel->text(),
            "Please provide a brief explanation of the enhancement/feature you would like to see:");
}

// A megabyte pasted into the request, on one line or over many: the form
// draws it, wrapped at words, and OK sends all of it.
TEST_F(FormsTest, AMegabytePastedIntoTheRequestIsSentWhole) {
  struct Case {
    const char* what;
    QString pasted;
  };
  QString oneLine(1 << 20, 'x');
  QString manyLines;
  while (manyLines.size() < (1 << 20)) manyLines += "A line of an example that is pasted in.\n";
  // Each line is 40 characters with its newline, so the loop stops after 26215 lines at 1048600
  // characters. The last newline is dropped so that the two line breaks before the closing line
  // are the only ones there.
  manyLines.chop(1);
  for (const Case& c : {Case{"one line", oneLine}, Case{"many lines", manyLines}}) {
    SCOPED_TRACE(c.what);
    mail.sent.clear();
    TTextEntryForm form(services());
    whenModal([&c](QWidget* w) {
      auto* f = qobject_cast<TTextEntryForm*>(w);
      ASSERT_TRUE(f);
      // Typed before the paste, so the result shows that the paste goes in at the caret and does
      // not replace what was there.
      QTest::keyClicks(f->Memo, "Typed first: ");
      QApplication::clipboard()->setText(c.pasted);
      QTest::keyClick(f->Memo, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(f->Memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
      // repaint draws at once, whereas update would only queue it, so the layout and drawing of
      // the whole text happen before OK closes the form.
      f->Memo->repaint();  // laid out and drawn
      f->OKButton->click();
    });
    form.SendEnhancementRequest();
    ASSERT_EQ(mail.sent.size(), 1u);
    // EXPECT_TRUE with a comparison, not EXPECT_EQ, so that a failure prints the size and not two
    // texts of a megabyte each.
    EXPECT_TRUE(mail.sent[0].body == "Typed first: " + c.pasted.toStdString() +
                                         "\n\nE-Mail Message Automatically Generated With Quillomate Options "
                                         "Interface 1.0")
        << mail.sent[0].body.size() << " bytes sent";
  }
}

TEST_F(FormsTest, BugReportFromTheDialogButton) {
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "1");
  testing_support::writeFile(sandbox.root() + "/unit1.pas", "unit unit1;");
  TForm1 form(services());
  whenModal([this](QWidget* w) {
    auto* f = qobject_cast<TTextEntryForm*>(w);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->SendSpecificRadio->isChecked());
    f->SpecificNameCombo->setText(QString::fromStdString(sandbox.root() + "/unit1.pas"));
    // The first round fills in a file and cancels, so the mail seen after the second round cannot
    // come from this one.
    f->CancelButton->click();
  });
  form.Button1->click();
  EXPECT_TRUE(mail.sent.empty()) << "cancelled";

  whenModal([this](QWidget* w) {
    auto* f = qobject_cast<TTextEntryForm*>(w);
    f->SpecificNameCombo->setText(QString::fromStdString(sandbox.root() + "/unit1.pas"));
    f->OKButton->click();
  });
  form.Button1->click();
  ASSERT_EQ(mail.sent.size(), 1u);
  ASSERT_TRUE(mail.sent[0].attachment);
  // The archive gets a directory of its own under the temporary directory, and 42 from the
  // services makes up its file name. The box must name the same path that was handed to the mail
  // program.
  EXPECT_TRUE(mail.sent[0].attachment->starts_with(sandbox.tempDir() + "quillomate-report-"));
  EXPECT_TRUE(mail.sent[0].attachment->ends_with("/qumo42.zip"));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Quillomate Bug queued with attachment - " + *mail.sent[0].attachment});
}

// Chooses the tree node with that text, as a click on it does.
void choosePage(TForm1& form, const QString& text) {
  // Stops at the first node with that text. Processing events afterwards lets the controls of the
  // old and new page receive their hide and show events, which is where an edit could be lost.
  for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it)
    if ((*it)->text(0) == text) {
      form.TreeView->setCurrentItem(*it);
      break;
    }
  QCoreApplication::processEvents();
}

TEST_F(FormsTest, LeavingTheGeneralPageKeepsEveryEdit) {
  TForm1 form(services());
  form.show();
  child<QSpinBox>(form, "NumberOfIndentCharsCombo")->setValue(9);
  choosePage(form, "If");
  child<QSpinBox>(form, "IfIndentBlockSpin")->setValue(3);
  form.ApplyButton->click();
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Indent Chars/Indent"), "9");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\Constructs\\If\\Indents\\If\\Block"), "3");

  // Minimising and restoring hides and shows every control.
  choosePage(form, "General");
  child<QSpinBox>(form, "NumberOfIndentCharsCombo")->setValue(5);
  // Hiding every control must not reload or reset a field: the 5 has not been applied, so it
  // exists only in the widget.
  form.setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  form.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_EQ(child<QSpinBox>(form, "NumberOfIndentCharsCombo")->value(), 5);

  // The close box writes the placement only.
  form.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(root().openSubkey("Window Placement\\MainWindow"));
  EXPECT_FALSE(root().subkeyDefault("Preferences\\LastUser"));
  // The field held 5 when the window was closed, yet the store keeps the 9 of the last Apply:
  // closing drops edits that were not applied.
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Indent Chars/Indent"), "9");
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FormsTest, OpeningAndClosingTheProfileListKeepsTheEdits) {
  // Three different numbers tell the possible mishaps apart. The field is set to 9, so a reload
  // would show 4, a switch would show 6, and an unwanted Apply would store the 9.
  root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "4");
  root().setSubkeyDefault("Settings\\Other\\General\\Indent Chars/Indent", "6");
  TForm1 form(services());
  form.show();
  auto* spin = child<QSpinBox>(form, "NumberOfIndentCharsCombo");
  spin->setValue(9);
  // Closed with Esc, which does not press Apply while the list is open.
  form.settingsCmbo->showPopup();
  QTest::keyClick(form.settingsCmbo->view(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  // Closed on the entry shown.
  form.settingsCmbo->showPopup();
  // Row 0 is Default and row 1 is Other. Choosing the entry that is already current must not count
  // as a switch, or the edit would be overwritten by the stored value.
  form.settingsCmbo->view()->setCurrentIndex(form.settingsCmbo->model()->index(0, 0));
  QTest::keyClick(form.settingsCmbo->view(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.settingsCmbo->view()->isVisible());
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default");
  EXPECT_EQ(spin->value(), 9) << "no reload";
  EXPECT_FALSE(root().subkeyDefault("Preferences\\LastUser")) << "no switch";
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Indent Chars/Indent"), "4") << "no Apply";
  form.ApplyButton->click();
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Indent Chars/Indent"), "9");

  // Another entry chosen in the list switches.
  form.settingsCmbo->showPopup();
  form.settingsCmbo->view()->setCurrentIndex(form.settingsCmbo->model()->index(1, 0));
  QTest::keyClick(form.settingsCmbo->view(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.settingsCmbo->currentText(), "Other");
  EXPECT_EQ(spin->value(), 6);
  EXPECT_EQ(root().subkeyDefault("Preferences\\LastUser"), "Other");
}

TEST_F(FormsTest, TheKeyboardSwitchesProfilesAsTheMouseDoes) {
  // Each profile's value is also its position in the list, from 1 to 3, so the index the keyword
  // box shows tells whose values were loaded.
  for (auto [name, value] : {std::pair{"Alpha", "1"}, std::pair{"Default", "2"}, std::pair{"Zulu", "3"}})
    root().setSubkeyDefault("Settings\\" + std::string(name) + "\\General\\Keyword Conversion", value);
  TForm1 form(services());
  form.show();
  auto* keywords = child<QComboBox>(form, "KeywordConversionBox");
  // The list, the loaded values and the stored LastUser have to agree. If they did not, Apply
  // would write one profile's values under another's name.
  auto shows = [&](const char* profile, int keywordCase) {
    QCoreApplication::processEvents();
    EXPECT_EQ(form.settingsCmbo->currentText(), profile);
    EXPECT_EQ(keywords->currentIndex(), keywordCase) << profile << "'s values";
    EXPECT_EQ(root().subkeyDefault("Preferences\\LastUser"), profile);
  };
  // Default is current at the start and lies between the other two, so Down reaches Zulu and Up
  // comes back. Typing "a" uses the combo box's own search by first letter.
  QTest::keyClick(form.settingsCmbo, Qt::Key_Down);
  shows("Zulu", 3);
  QTest::keyClick(form.settingsCmbo, Qt::Key_Up);
  shows("Default", 2);
  QTest::keyClicks(form.settingsCmbo, "a");
  shows("Alpha", 1);

  keywords->setCurrentIndex(0);
  form.ApplyButton->click();
  EXPECT_EQ(root().subkeyDefault("Settings\\Alpha\\General\\Keyword Conversion"), "0");
  // Apply writes to Alpha alone; the two profiles visited on the way keep what they had.
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");
  EXPECT_EQ(root().subkeyDefault("Settings\\Zulu\\General\\Keyword Conversion"), "3");
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FormsTest, TheListShowsTheProfileApplyWrites) {
  root().setSubkeyDefault("Settings\\Mine\\General\\Keyword Conversion", "1");
  // Ghost is a usable name with nothing stored yet, so it is shown as it is and Apply creates it.
  // A name with a backslash cannot be used, so Default takes its place.
  for (auto [lastUser, shown] : {std::pair{"Ghost", "Ghost"}, std::pair{"Te\\am", "Default"}}) {
    SCOPED_TRACE(lastUser);
    root().setSubkeyDefault("Preferences\\LastUser", lastUser);
    boxes.texts.clear();
    TForm1 form(services());
    EXPECT_EQ(form.settingsCmbo->currentText(), shown);
    // The names are compared as text, as comparing two char pointers would compare addresses.
    // Equal names mean that LastUser was accepted, so no box; otherwise one box tells of the
    // change.
    EXPECT_EQ(boxes.texts.size(), std::string_view(lastUser) == shown ? 0u : 1u);
    child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(2);
    form.ApplyButton->click();
    EXPECT_EQ(root().subkeyDefault("Settings\\" + std::string(shown) + "\\General\\Keyword Conversion"), "2");
    EXPECT_EQ(root().subkeyDefault("Settings\\Mine\\General\\Keyword Conversion"), "1");
  }
  // A backslash separates keys, so writing under that name would have made a key Te with another
  // key inside it.
  EXPECT_FALSE(root().openSubkey("Settings\\Te")) << "no nested profile";
}

TEST_F(FormsTest, ABadValuesErrorShowsOnceNotOnEveryPageChange) {
  root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "abc");
  TForm1 form(services());
  form.show();
  choosePage(form, "If");
  choosePage(form, "General");
  choosePage(form, "Var");
  // The one box comes from building the form; the three page changes that follow must not raise it
  // again.
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(FormsTest, AnEmptyLastUserIsTheDefaultProfile) {
  root().setSubkeyDefault("Preferences\\LastUser", "");
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "1");
  TForm1 form(services());
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default");
  EXPECT_EQ(child<QComboBox>(form, "KeywordConversionBox")->currentIndex(), 1);
  child<QComboBox>(form, "KeywordConversionBox")->setCurrentIndex(2);
  form.ApplyButton->click();
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");
  // An empty name joined into a path could leave odd keys beside the profile, so the full list of
  // names is compared and not just the presence of Default.
  EXPECT_EQ(root().openSubkey("Settings")->subkeyNames(), std::vector<std::string>{"Default"}) << "no junk profiles";

  TForm1 again(services());
  EXPECT_EQ(again.settingsCmbo->count(), 1);
}

// Nothing is stored under Settings here, so the report has to be put together without a saved
// profile to draw on.
TEST_F(FormsTest, AReportOfANeverSavedProfileIsSent) {
  testing_support::writeFile(sandbox.root() + "/unit1.pas", "unit unit1;");
  TForm1 form(services());
  whenModal([this](QWidget* w) {
    auto* f = qobject_cast<TTextEntryForm*>(w);
    ASSERT_TRUE(f);
    f->Memo->setPlainText("It broke.");
    f->SpecificNameCombo->setText(QString::fromStdString(sandbox.root() + "/unit1.pas"));
    f->OKButton->click();
  });
  form.Button1->click();
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].body, "It broke.");
  ASSERT_TRUE(mail.sent[0].attachment);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Quillomate Bug queued with attachment - " + *mail.sent[0].attachment});
  // The source file belongs inside the archive; a loose copy must not be left in the temporary
  // directory.
  EXPECT_FALSE(std::filesystem::exists(sandbox.tempDir() + "unit1.pas"));
}

TEST_F(FormsTest, AReportIsQueuedOnlyWhenTheMailProgramTookIt) {
  std::string bin = sandbox.root() + "/bin";
  options::testing::PathFirst path(bin);
  XdgEmailSender xdg;
  // The same services as the fixture's, but with the sender that runs a program. The script placed
  // first on the path stands for xdg-email, and its exit code decides the outcome.
  ReportServices real{xdg, archive, clipboard, [] { return 42; }};
  auto send = [&](bool bug) {
    TTextEntryForm form(real);
    whenModal([](QWidget* w) { qobject_cast<TTextEntryForm*>(w)->OKButton->click(); });
    if (bug) form.SendBugReport();
    else form.SendEnhancementRequest();
  };
  options::testing::standIn(bin, "xdg-email", "exit 3\n");  // no method available
  send(false);
  send(true);
  // Both kinds of report must tell the user of the failure; neither may claim to be queued.
  ASSERT_EQ(boxes.texts.size(), 2u);
  for (const auto& text : boxes.texts) EXPECT_TRUE(text.starts_with("The report did not reach the mail program")) << text;
  boxes.texts.clear();

  options::testing::standIn(bin, "xdg-email", "exit 0\n");
  send(false);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enhancement Request Queued Through MAPI."});
}

// The caption as shown: access-key marks dropped ("&&" shows one "&").
QString shownText(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the mark and takes the character after it as it stands: "Report &Bug" gives "Report
    // Bug" and "A && B" gives "A & B". A single mark at the very end has nothing to follow it and
    // is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// What a text control needs, when it needs more room than it has.
std::optional<QSize> lacksRoom(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* l = qobject_cast<QLabel*>(w)) {
    QRect r = l->contentsRect();
    // Without word wrap the size hint is the full size of the text, so it can be compared with the
    // label directly.
    if (!l->wordWrap()) {
      QSize need = l->sizeHint();
      return need.width() > l->width() || need.height() > l->height() ? std::optional(need) : std::nullopt;
    }
    // A wrapped label can break between words but not inside one, so its width must hold the
    // longest word. The height is then the one needed at the width the label really has.
    int widest = 0;
    for (const QString& word : l->text().split(' ')) widest = std::max(widest, fm.horizontalAdvance(word));
    QSize need(widest, l->heightForWidth(l->width()));
    return need.width() > r.width() || need.height() > l->height() ? std::optional(need) : std::nullopt;
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    // Asks the style for the area left inside the button's frame, as a text can fit the button and
    // still run into its border. The default button is marked as such because a style may draw it
    // with a wider frame.
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    // Measured without the access-key marks, which take up no room on the screen.
    QSize need(fm.horizontalAdvance(shownText(b->text())), fm.height());
    return need.width() > contents.width() || need.height() > contents.height() ? std::optional(need)
                                                                                  : std::nullopt;
  }
  // Here the size hint already counts the box or circle and its gap beside the text.
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    QSize need = w->sizeHint();
    return need.width() > w->width() || need.height() > w->height() ? std::optional(need) : std::nullopt;
  }
  // Only the width of the title is checked, so the height in the answer is 0 and means nothing.
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    int need = fm.horizontalAdvance(g->title());
    return need > g->width() ? std::optional(QSize(need, 0)) : std::nullopt;
  }
  return std::nullopt;
}

// The ancestor that cuts a widget off, if any. A scrolling page may run on
// below its view, never past its right edge.
QWidget* cutOffBy(QWidget* w, QWidget& window) {
  // Stays set once a scroll area's viewport has been passed on the way up: being below the view is
  // then accepted for the outer parents too. Parents inside the scrolled page come earlier in the
  // walk and are still checked on all four sides.
  bool scrolls = false;
  for (QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    QRect r(w->mapTo(a, QPoint(0, 0)), w->size());
    auto* area = qobject_cast<QAbstractScrollArea*>(a->parentWidget());
    scrolls = scrolls || (area && area->viewport() == a);
    // right() is the last pixel inside, so a widget 100 wide at 0 in a parent 100 wide has a right
    // of 99 and passes; at 1 it has 100 and is cut.
    if (r.left() < 0 || r.right() >= a->width() || (!scrolls && (r.top() < 0 || r.bottom() >= a->height())))
      return a;
    // Leaves after the window itself has been checked. A dialog may have a parent window, and
    // lying outside that one cuts nothing off.
    if (a == &window) break;
  }
  return nullptr;
}

// Every visible label, button, check box, radio button and group box on the
// window whose text needs more room than it has, or that its parents cut.
std::vector<std::string> cutOnScreen(QWidget& window, const QString& where) {
  std::vector<std::string> cut;
  auto describe = [&](QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    return (where + ": " + w->metaObject()->className() + " \"" + text + "\"").toStdString();
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Controls on pages that are not current are not visible, so a caller has to show the pages
    // one after another to have them all checked.
    if (!w->isVisible()) continue;
    bool textControl = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w);
    if (!textControl) continue;
    // The two checks are independent: a widget may be too small for its text and cut by a parent
    // as well, and then gets two entries.
    if (auto need = lacksRoom(w))
      cut.push_back(describe(w) + " needs " + std::to_string(need->width()) + "x" + std::to_string(need->height()) +
                    ", has " + std::to_string(w->width()) + "x" + std::to_string(w->height()));
    if (QWidget* by = cutOffBy(w, window))
      cut.push_back(describe(w) + " is cut off by " + by->metaObject()->className() + " " +
                    by->objectName().toStdString());
  }
  // A caption beside a control that is not shown captions nothing.
  for (auto* form : window.findChildren<QFormLayout*>())
    for (int row = 0; row < form->rowCount(); ++row) {
      // itemAt returns null where a row has nothing in that place, and widget() returns null when
      // the item is a layout, so such rows are passed over.
      QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
      QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
      if (label && field && label->widget() && field->widget() && label->widget()->isVisible() &&
          !field->widget()->isVisible())
        cut.push_back(describe(label->widget()) + " labels a hidden control");
    }
  return cut;
}

TEST_F(FormsTest, NothingOnScreenIsCut) {
  TForm1 form(services());
  form.show();
  std::vector<std::string> cut;
  int pages = 0;
  for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it, ++pages) {
    form.TreeView->setCurrentItem(*it);
    QCoreApplication::processEvents();
    auto more = cutOnScreen(form, (*it)->text(0));
    cut.insert(cut.end(), more.begin(), more.end());
  }
  // Makes sure that the walk reached the whole tree; an empty tree would otherwise pass with
  // nothing checked.
  EXPECT_EQ(pages, 22);
  // Makes a handler for one dialog. The list is captured by reference to collect across dialogs,
  // but the label by value, since the parameter is gone when the handler runs.
  auto check = [&](const QString& where) {
    return [&cut, where](QWidget* w) {
      QCoreApplication::processEvents();
      auto more = cutOnScreen(*w, where);
      cut.insert(cut.end(), more.begin(), more.end());
      // Rejecting closes the dialog without saving or sending, so the click that opened it returns
      // and the next one can be tried.
      qobject_cast<QDialog*>(w)->reject();
    };
  };
  whenModal(check("Save Options"));
  form.SaveAsButton->click();
  whenModal(check("bug report"));
  form.Button1->click();
  whenModal(check("enhancement request"));
  form.Button3->click();
  // Compared with an empty list, not just tested for being empty, so a failure prints each
  // finding.
  EXPECT_EQ(cut, std::vector<std::string>{});
}

TEST_F(FormsTest, ReportPromptsReadToTheirEnd) {
  // Both requests use the same form class and label with different prompts, and the layout is
  // adjusted for one of them, so each prompt is measured in its own form.
  for (bool bug : {true, false}) {
    TTextEntryForm form(services());
    whenModal([bug](QWidget* w) {
      auto* f = qobject_cast<TTextEntryForm*>(w);
      EXPECT_TRUE(f->InfoLabel->text().endsWith(bug ? "bug/undesired behaviour:" : "like to see:"));
      EXPECT_FALSE(lacksRoom(f->InfoLabel));
      EXPECT_GE(f->Memo->y(), f->InfoLabel->geometry().bottom()) << "the memo starts below the prompt";
      f->reject();
    });
    if (bug) form.SendBugReport();
    else form.SendEnhancementRequest();
  }
}

TEST_F(FormsTest, TheNoSourceTextChoosesItsButton) {
  TTextEntryForm form(services());
  EXPECT_EQ(form.NoSourceLabel->text().toStdString(), kNoSourceText);
  EXPECT_TRUE(form.SendSpecificRadio->isChecked());
  // The text is a separate label and not the caption of RadioButton3, so the click has to be
  // passed on to that button. The two buttons exclude each other, so the first choice is cleared.
  QTest::mouseClick(form.NoSourceLabel, Qt::LeftButton);
  EXPECT_TRUE(form.RadioButton3->isChecked());
  EXPECT_FALSE(form.SendSpecificRadio->isChecked());
}

// Uses the implementation that reaches the desktop clipboard, which the recording one in the
// fixture stands in front of in the other tests.
TEST_F(FormsTest, ClipboardOfTheDesktop) {
  QtClipboard qt;
  qt.setText("copied text");
  EXPECT_EQ(QApplication::clipboard()->text(), "copied text");
}

// Letters and digits map to their own character codes. F12 is 0x7B, eleven above F1 at 0x70. A key
// with no virtual key of its own, such as the exclamation mark, gives 0.
TEST(KeyCodes, QtKeysToVirtualKeys) {
  EXPECT_EQ(virtualKeyOf(Qt::Key_B), unsigned('B'));
  EXPECT_EQ(virtualKeyOf(Qt::Key_7), unsigned('7'));
  EXPECT_EQ(virtualKeyOf(Qt::Key_F12), 0x7Bu);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Delete), 0x2Eu);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Control), 17u);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Exclam), 0u);
}

}  // namespace
