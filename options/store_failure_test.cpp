// The options dialog over a settings database that cannot be opened,
// cannot be written for a while, or is damaged: it says so, writes nothing
// over what it did not read, and always closes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "options/main_form.h"
#include "options/test_helpers.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace {

using namespace options;
using options::testing::Boxes;
using platform::registry::Hive;
using platform::registry::Key;
using testing_support::ForeignLock;

struct NoMail : MailSender {
  int send(const MailMessage&, const std::function<bool()>&) override { return 0; }
};
struct NoClipboard : Clipboard {
  void setText(const std::string&) override {}
};

class StoreFailureTest : public ::testing::Test {
 protected:
  std::string db() const { return platform::registry::databasePath(); }
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  ReportServices services() { return {mail, archive, clipboard, [] { return 42; }}; }
  std::optional<std::string> stored(const char* path) { return root().subkeyDefault(path); }
  bool notePresent(TForm1& form) { return !form.findChild<QLabel*>("StoreNote")->isHidden(); }
  QSpinBox* indentSpin(TForm1& form) { return form.findChild<QSpinBox*>("NumberOfIndentCharsCombo"); }
  // A profile "Mine" with its own indent, current, and a placement.
  void storeProfile() {
    ASSERT_TRUE(root().setSubkeyDefault("Settings\\Mine\\General\\Indent Chars/Indent", "7"));
    ASSERT_TRUE(root().setSubkeyDefault("Preferences\\LastUser", "Mine"));
    ASSERT_TRUE(root().createSubkey("Options")->setString("BugShortCut", "Ctrl+Alt+Q"));
    platform::registry::reopen();
  }
  void expectBoxes(const std::vector<std::string>& prefixes) {
    ASSERT_EQ(boxes.texts.size(), prefixes.size()) << ::testing::PrintToString(boxes.texts);
    for (std::size_t i = 0; i < prefixes.size(); ++i)
      EXPECT_EQ(boxes.texts[i].rfind(prefixes[i], 0), 0u) << boxes.texts[i];
    boxes.texts.clear();
  }

  testing_support::Sandbox sandbox;
  Boxes boxes;
  NoMail mail;
  NoClipboard clipboard;
  ZipArchiveWriter archive;
};

TEST_F(StoreFailureTest, ADamagedStoreIsSaidAtStartAndNeverWritten) {
  std::filesystem::create_directories(std::filesystem::path(db()).parent_path());
  testing_support::writeFile(db(), std::string(4096, 'x'));
  const std::string before = testing_support::readFile(db());
  const std::string damaged = db() + ": damaged: file is not a database";

  TForm1 form(services());
  expectBoxes({"The settings database cannot be read:\n" + damaged + "\n\nThe dialog shows default values, not "
               "your stored settings"});
  EXPECT_TRUE(notePresent(form));
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default");
  form.show();
  // Every action that writes says that nothing was saved, and why.
  form.ApplyButton->click();
  form.DeleteButton->click();
  const std::string nothingSaved = "Nothing was saved to the settings database:\n" + damaged;
  expectBoxes({nothingSaved, nothingSaved});
  EXPECT_TRUE(notePresent(form));

  // Exit closes the window; the placement that could not be written is
  // said once.
  form.OkButton->click();
  EXPECT_FALSE(form.isVisible());
  expectBoxes({"The window position was not saved:\n" + damaged});
  // And so does the close box.
  form.show();
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  expectBoxes({"The window position was not saved:\n" + damaged});

  platform::registry::reopen();
  EXPECT_TRUE(testing_support::readFile(db()) == before) << "the damaged file is untouched";
}

TEST_F(StoreFailureTest, AStoreLockedAtStartIsOpenedAgainWhenAnActionNeedsIt) {
  storeProfile();
  // A program holds the database in rollback mode with an exclusive lock:
  // not even a reader gets in.
  auto lock = std::make_unique<ForeignLock>("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE");
  ASSERT_TRUE(lock->held());
  TForm1 form(services());
  expectBoxes({"The settings database cannot be read:\n" + db() + ": busy, locked by another program: "});
  EXPECT_TRUE(notePresent(form));
  EXPECT_EQ(form.settingsCmbo->currentText(), "Default") << "the stored profiles are not known";
  EXPECT_NE(indentSpin(form)->value(), 7);

  // Still locked: nothing is saved, and the user is told.
  indentSpin(form)->setValue(11);
  form.ApplyButton->click();
  expectBoxes({"Nothing was saved to the settings database:\n" + db() + ": busy, locked by another program: "});
  lock.reset();

  // Free now: Apply first shows the stored settings, writing nothing over
  // them.
  form.ApplyButton->click();
  expectBoxes({"The settings database can be read now, and the dialog shows your stored settings"});
  EXPECT_FALSE(notePresent(form));
  EXPECT_EQ(form.settingsCmbo->currentText(), "Mine");
  EXPECT_EQ(indentSpin(form)->value(), 7);
  EXPECT_EQ(form.findChild<QLineEdit*>("IDEBugShortCut")->text(), "Ctrl+Alt+Q");
  EXPECT_EQ(stored("Settings\\Mine\\General\\Indent Chars/Indent"), "7");
  EXPECT_FALSE(root().openSubkey("Settings\\Default")) << "no profile of defaults was written";

  // From now on the dialog writes.
  indentSpin(form)->setValue(9);
  form.ApplyButton->click();
  EXPECT_EQ(stored("Settings\\Mine\\General\\Indent Chars/Indent"), "9");
  form.show();
  form.OkButton->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
  EXPECT_EQ(stored("Preferences\\LastUser"), "Mine");
  EXPECT_TRUE(root().openSubkey("Window Placement\\MainWindow"));
}

TEST_F(StoreFailureTest, AWritersLockCostsTheActionNotTheDialog) {
  storeProfile();
  TForm1 form(services());
  EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
  EXPECT_FALSE(notePresent(form));
  EXPECT_EQ(indentSpin(form)->value(), 7) << "a writer's lock does not stop the reads";
  form.show();
  {
    ForeignLock lock("BEGIN IMMEDIATE");
    ASSERT_TRUE(lock.held());
    indentSpin(form)->setValue(9);
    QTest::keyClick(&form, Qt::Key_Escape);  // Apply
    expectBoxes({"Nothing was saved to the settings database:\n" + db() + ": busy, locked by another program: "});
    EXPECT_TRUE(form.isVisible());
    // Exit closes the window all the same, and says the failure once.
    form.OkButton->click();
    EXPECT_FALSE(form.isVisible());
    expectBoxes({"Nothing was saved to the settings database:\n" + db() + ": busy, locked by another program: "});
  }
  EXPECT_EQ(stored("Settings\\Mine\\General\\Indent Chars/Indent"), "7") << "all or nothing";
  EXPECT_FALSE(root().openSubkey("Window Placement\\MainWindow"));

  // Once the lock has gone, the same dialog writes.
  form.show();
  form.ApplyButton->click();
  EXPECT_EQ(stored("Settings\\Mine\\General\\Indent Chars/Indent"), "9");
  form.close();
  EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
  EXPECT_TRUE(root().openSubkey("Window Placement\\MainWindow"));
}

// A profile chosen or deleted while another program holds the store: the
// list goes back to what is stored, and the values on screen stay.
TEST_F(StoreFailureTest, ARefusedProfileActionLeavesTheListAsItWas) {
  for (const char* p : {"Default", "P1", "P3"})
    ASSERT_TRUE(root().setSubkeyDefault(std::string("Settings\\") + p + "\\General\\Indent Chars/Indent", "3"));
  ASSERT_TRUE(root().setSubkeyDefault("Preferences\\LastUser", "P3"));
  platform::registry::reopen();
  TForm1 form(services());
  form.show();
  indentSpin(form)->setValue(9);  // not applied
  ForeignLock lock("BEGIN EXCLUSIVE");
  ASSERT_TRUE(lock.held());
  const std::string busy = "Nothing was saved to the settings database:\n" + db() + ": busy, locked by another program: ";
  form.settingsCmbo->setCurrentIndex(form.settingsCmbo->findText("P1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 30000));
  expectBoxes({busy});
  form.DeleteButton->click();
  expectBoxes({"Delete Profile - P3", busy});
  EXPECT_EQ(form.settingsCmbo->currentText(), "P3");
  EXPECT_EQ(form.settingsCmbo->count(), 3);
  EXPECT_TRUE(form.DeleteButton->isEnabled());
  EXPECT_EQ(indentSpin(form)->value(), 9);
  EXPECT_EQ(form.logic().currentProfile(), "P3");
}

}  // namespace
