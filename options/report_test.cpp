/*
 * Exercises the sending of bug reports and enhancement requests end to end, with a scripted form,
 * mail program and clipboard around the real report code. The fixture seeds a settings key and a
 * source file, and its sender() ties the fakes together. A test sets the form's answers, the
 * stored mode or the mail result, sends, then compares message boxes, sent mail and what is left
 * in the temp folder. A failed report leaves a folder there on purpose, and folder() expects
 * exactly one, so tests that send repeatedly remove it between rounds. The last tests call the
 * file copying, the readers and the memo line helper directly.
 */
#include "options/report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "options/app.h"
#include "options/mail.h"
#include "options/prefer.h"
#include "options/qorcopy.h"
#include "options/report_test_support.h"
#include "options/test_helpers.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace {

using options::testing::Boxes;
using options::testing::entries;
using options::testing::inChild;
using options::testing::modeOf;
using options::testing::reportFolders;
using options::testing::tree;

using platform::registry::Hive;
using platform::registry::Key;
using testing_support::readFile;
using testing_support::writeFile;

using Strings = std::vector<std::string>;

// Stands in for the report form. Its state lives in plain members that a test sets before sending
// and reads afterwards. A view used for several reports keeps counting in shown, so answers are
// consumed across reports unless shown is put back to 0.
class FakeView : public options::ReportView {
 public:
  // Only the start of the sentence: the expected captions in the tests are this text plus an
  // ending that depends on the kind of report.
  std::string caption = "Please provide a brief explanation of the ";
  // The answers of the form's showings, in turn; OK once they run out.
  std::vector<bool> answers;
  std::function<void()> onShow;  // the user's doing while the form shows
  int shown = 0;
  std::string memo = "It broke.";
  bool specific = true;
  std::string source;
  bool groupHidden = false;
  // onScreen follows the form being up and busy its waiting state. They are separate so that a
  // test can tell a form that waits visibly from one taken down before the mail went out.
  bool onScreen = false, busy = false;
  int waits = 0, closes = 0;

  std::string infoCaption() const override { return caption; }
  void setInfoCaption(const std::string& c) override { caption = c; }
  bool showModal() override {
    onScreen = true;
    // Runs before the answer is picked and before shown is raised, so the callback sees the
    // zero-based number of the current showing: 0 the first time, 1 the second.
    if (onShow) onShow();
    bool ok = shown < static_cast<int>(answers.size()) ? answers[static_cast<std::size_t>(shown)] : true;
    ++shown;
    // Cancel takes the form down. After OK it stays up, because the sender may still need it for
    // the wait, and closing it is then the sender's job.
    if (!ok) onScreen = false;
    return ok;
  }
  std::string memoText() const override { return memo; }
  void setMemoText(const std::string& t) override { memo = t; }
  bool sendSpecificChecked() const override { return specific; }
  std::string specificName() const override { return source; }
  void hideFileGroup() override { groupHidden = true; }
  // Takes over onScreen instead of plain true, so beginning the wait after the form has gone does
  // not count as a busy form.
  void beginWait() override { busy = onScreen; }
  // The user closes the waiting form at once, unless told to wait.
  bool userWaits = false;
  // Answers whether to go on waiting. With userWaits set it pauses 5 ms and says yes, which keeps
  // a polling caller from spinning. Otherwise it takes the form down and returns the busy flag it
  // has just cleared, so the first call already ends the wait.
  bool keepWaiting() override {
    ++waits;
    if (userWaits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return true;
    }
    onScreen = busy = false;
    return busy;
  }
  void closeForm() override {
    ++closes;
    onScreen = busy = false;
  }
};

// Records each message in place of a mail program and returns the result the test chose. For
// kMailStillRunning it first polls the callback until that says stop, so with that result the form
// has to end the wait.
struct FakeMail : options::MailSender {
  std::vector<options::MailMessage> sent;
  int result = 0;
  std::function<void()> whileRunning;
  // Whether the form showed itself busy while the message was out.
  bool sawBusyForm = false;
  FakeView* view = nullptr;
  int send(const options::MailMessage& m, const std::function<bool()>& keepWaiting) override {
    sent.push_back(m);
    // Must be noted before the polling below, since keepWaiting in the view clears both flags.
    sawBusyForm = view && view->busy && view->onScreen;
    if (result == options::kMailStillRunning)
      while (keepWaiting()) {
      }
    return result;
  }
};

struct FakeClipboard : options::Clipboard {
  Strings texts;
  void setText(const std::string& t) override { texts.push_back(t); }
};

// Common setup: a sandbox, the fakes, one stored setting and one small source file. No mail mode
// is stored, and the tests that leave it so expect the report to go by mail.
class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    // This value is the one that kDump spells out, so a change here has to be made there too.
    root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "2");
    source = sandbox.root() + "/src/unit1.pas";
    std::filesystem::create_directories(sandbox.root() + "/src");
    writeFile(source, "unit unit1;\n");
    mail.view = &view;
  }
  // Opens the key anew on each call, creating it if need be, so it also works after a test has
  // deleted subkeys.
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  // Stores the mail integration choice: the tests expect 1 and 2 to use the clipboard, and 3, 9
  // and -1 to be unknown. A negative mode goes in as its unsigned 32-bit pattern, -1 as
  // 4294967295, and has to be read back as -1.
  void setMode(std::int32_t mode) {
    root().createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", static_cast<std::uint32_t>(mode));
  }
  // Builds a new sender for each call. The archive pointer is followed here, so a test that swaps
  // the writer must do it before calling this. The clock callback reads tick when it is asked, so
  // later changes to tick count.
  options::ReportSender sender() { return options::ReportSender(view, {mail, *archive, clipboard, [this] { return tick; }}); }
  // Joins without adding a separator, so the sandbox's temp directory has to end in one for the
  // name to land inside it.
  std::string temp(std::string_view name = {}) { return sandbox.tempDir() + std::string(name); }
  // The one report folder; fails the test when there is not exactly one.
  std::string folder() {
    auto all = reportFolders(temp());
    EXPECT_EQ(all.size(), 1u);
    // The check above does not stop the test, so an empty list needs a harmless value here instead
    // of an index out of range.
    return all.empty() ? std::string("none") : all[0];
  }
  // Files of the user's own in the temp folder, named as the report's are.
  void userFiles() {
    writeFile(temp("debug.reg"), "the user's own dump");
    writeFile(temp("unit1.pas"), "the user's own unit");
    writeFile(temp("qumo3456.zip"), "the user's own archive");
  }
  void expectUserFilesUntouched() {
    EXPECT_EQ(readFile(temp("debug.reg")), "the user's own dump");
    EXPECT_EQ(readFile(temp("unit1.pas")), "the user's own unit");
    EXPECT_EQ(readFile(temp("qumo3456.zip")), "the user's own archive");
  }

  // Declared first so that it is built before the other members and destroyed after them; the
  // constructor body relies on its directories.
  testing_support::Sandbox sandbox;
  FakeView view;
  FakeMail mail;
  FakeClipboard clipboard;
  options::ZipArchiveWriter zip;
  // A pointer so that a test can put another writer in place of zip for the senders it makes
  // afterwards.
  options::ArchiveWriter* archive = &zip;
  // The archive name ends in the remainder by 10000, so 123456 gives qumo3456.zip, the name
  // expected all through these tests.
  std::int32_t tick = 123456;
  std::string source;
};

// The exact dump of the seeded settings: CRLF line ends, a blank line before each key and parents
// before children. Keys without values appear as bare headings, and the unnamed value is written
// as @.
const std::string kDump =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default]\r\n"
    "\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default\\General]\r\n"
    "\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default\\General\\Keyword "
    "Conversion]\r\n@=\"2\"\r\n";

TEST_F(ReportTest, CancelDoesNothing) {
  Boxes boxes;
  // One answer for each of the two reports below, as the view's count runs on from the first to
  // the second.
  view.answers = {false, false};
  view.source = source;
  sender().SendBugReport();
  sender().SendEnhancementRequest();
  EXPECT_EQ(view.shown, 2);
  EXPECT_EQ(tree(temp()), Strings{});
  EXPECT_TRUE(mail.sent.empty());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ReportTest, BugReportWorksInAFolderOfItsOwn) {
  userFiles();
  Boxes boxes;
  view.source = source;
  sender().SendBugReport();
  EXPECT_EQ(view.caption, "Please provide a brief explanation of the bug/undesired behaviour:");
  // Compares contents, so it catches an overwrite as well as a removal.
  expectUserFilesUntouched();
  std::string dir = folder();
  EXPECT_EQ(tree(dir), Strings{"qumo3456.zip"}) << "the copies went into the archive";
  // Only the owner may enter the folder, and the archive is for the owner alone too, as the report
  // carries the user's source and settings.
  EXPECT_EQ(modeOf(dir), 0700u);
  std::string archive = dir + "/qumo3456.zip";
  EXPECT_EQ(modeOf(archive), 0600u);
  auto inside = entries(archive);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside["unit1.pas"], "unit unit1;\n");
  EXPECT_EQ(inside["debug.reg"], kDump);
  EXPECT_EQ(readFile(source), "unit unit1;\n");

  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_TRUE(mail.sawBusyForm) << "the form waits, busy, while the mail program has the report";
  EXPECT_FALSE(view.onScreen);
  EXPECT_EQ(mail.sent[0].subject, "Quillomate Bug");
  EXPECT_EQ(mail.sent[0].recipient, options::kBugReportAddress);
  EXPECT_EQ(mail.sent[0].body, "It broke.");
  EXPECT_EQ(mail.sent[0].attachment, archive);
  EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued with attachment - " + archive});
}

TEST_F(ReportTest, BugReportWithoutASourceFile) {
  // Two ways to have no source: the box is unchecked although a name is there, or it is checked
  // and the name is empty. Either way the settings dump is packed alone.
  for (bool specific : {false, true}) {
    SCOPED_TRACE(specific);
    view.specific = specific;
    view.source = specific ? "" : source;
    sender().SendBugReport();
    std::string dir = folder();
    EXPECT_EQ(tree(dir), Strings{"qumo3456.zip"});
    auto inside = entries(dir + "/qumo3456.zip");
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside["debug.reg"], kDump);
    // Without this the second round would leave two folders and folder() would fail.
    std::filesystem::remove_all(dir);
  }
}

// The mail program fails, or is left running: one message names the
// reason and the files kept for sending by hand, text and archive.
TEST_F(ReportTest, AFailedMailKeepsTheReportAndSaysWhere) {
  // A mail result and the first line of the box it should lead to.
  struct Case {
    int result;
    std::string said;
  };
  for (const Case& c : {Case{3, "The report did not reach the mail program: the mail program ended with status 3."},
                        Case{options::kMailNotFound, "The mail program could not be started: there is no mail program."},
                        Case{options::kMailStillRunning,
                             "The mail program has not answered yet, so the report may not have reached it."}}) {
    SCOPED_TRACE(c.result);
    // The still running case ends by itself, because the view closes the form at the first poll.
    mail.result = c.result;
    mail.sent.clear();
    view.source = source;
    Boxes boxes;
    sender().SendBugReport();
    std::string dir = folder();
    // The extra parentheses are needed: the preprocessor would otherwise take the comma between
    // the braces as one between macro arguments.
    EXPECT_EQ(tree(dir), (Strings{"qumo3456.zip", "report.txt"}));
    EXPECT_EQ(entries(dir + "/qumo3456.zip").size(), 2u);
    EXPECT_EQ(modeOf(dir + "/report.txt"), 0600u);
    EXPECT_EQ(readFile(dir + "/report.txt"), "To: " + std::string(options::kBugReportAddress) +
                                                 "\nSubject: Quillomate Bug\nAttach: " + dir +
                                                 "/qumo3456.zip\n\nIt broke.\n");
    ASSERT_EQ(boxes.texts.size(), 1u);
    // A mail program that is still running may yet show the message, so only that case makes the
    // request to mail by hand conditional.
    EXPECT_EQ(boxes.texts[0],
              c.said + "\n" +
                  (c.result == options::kMailStillRunning ? "If it does not bring the message up, please mail"
                                                          : "Please mail") +
                  " the report by hand to " + std::string(options::kBugReportAddress) + "; it is kept here:\n" + dir +
                  "/report.txt (the text)\n" + dir + "/qumo3456.zip (the archive to attach)");
    EXPECT_FALSE(view.onScreen);
    std::filesystem::remove_all(dir);
  }

  // An enhancement request keeps its text alone.
  mail.result = 3;
  // There is no archive here, so the kept text has no Attach line and the box names just the one
  // file.
  view.memo = "Faster.";
  Boxes boxes;
  sender().SendEnhancementRequest();
  std::string dir = folder();
  EXPECT_EQ(tree(dir), Strings{"report.txt"});
  EXPECT_EQ(readFile(dir + "/report.txt"),
            "To: " + std::string(options::kEnhancementAddress) +
                "\nSubject: Quillomate Enhancement\n\nFaster.\n\nE-Mail Message Automatically Generated With "
                "Quillomate Options Interface 1.0\n");
  EXPECT_EQ(boxes.texts, Strings{"The report did not reach the mail program: the mail program ended with status 3.\n"
                                 "Please mail the report by hand to " + std::string(options::kEnhancementAddress) +
                                 "; it is kept here:\n" + dir + "/report.txt (the text)"});
}

// What xdg-email's exit status means, said as the first line of the box: it
// ran, so the mail program was not "not started".
TEST_F(ReportTest, XdgEmailStatusesAreSaidAsWhatTheyMean) {
  std::string bin = sandbox.root() + "/bin";
  options::testing::PathFirst path(bin);
  options::XdgEmailSender xdg;
  // A real process takes a while to exit, so the form has to keep agreeing to wait. Otherwise the
  // first poll would close it and end the wait before the status is known.
  view.userWaits = true;
  struct Case {
    int status;
    std::string said;
  };
  const std::string lead = "The report did not reach the mail program: xdg-email ended with status ";
  for (const Case& c : {
           Case{1, lead + "1: an error in its command line."},
           Case{2, lead + "2: one of the files passed to it does not exist."},
           Case{3, lead + "3: a tool it needs was not found."},
           Case{4, lead + "4: the mail program failed."},
           Case{5, lead + "5: no permission to read one of the files passed to it."},
       }) {
    SCOPED_TRACE(c.status);
    // Replaces the script each round with one that does nothing but exit with the wanted status.
    options::testing::standIn(bin, "xdg-email", "exit " + std::to_string(c.status) + "\n");
    Boxes boxes;
    // Built by hand because sender() always passes the fake mail, while this test needs the real
    // xdg-email sender.
    options::ReportSender(view, {xdg, *archive, clipboard, [this] { return tick; }}).SendEnhancementRequest();
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Compares up to the first newline only; the lines after it hold the folder's path and advice
    // checked in the test of failed mails.
    EXPECT_EQ(boxes.texts[0].substr(0, boxes.texts[0].find('\n')), c.said);
    std::filesystem::remove_all(folder());
  }
  ::setenv("PATH", "/nonexistent", 1);
  // PATH now names a directory without tools, so xdg-email is not found even on a machine that has
  // it installed.
  Boxes boxes;
  options::ReportSender(view, {xdg, *archive, clipboard, [this] { return tick; }}).SendEnhancementRequest();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].starts_with(
      "The mail program could not be started: xdg-email was not found (it comes with xdg-utils).\n"))
      << boxes.texts[0];
}

TEST_F(ReportTest, ClosingTheWaitingFormStopsTheWait) {
  mail.result = options::kMailStillRunning;
  Boxes boxes;
  sender().SendEnhancementRequest();
  EXPECT_EQ(view.waits, 1) << "the wait ends as soon as the form is closed";
  EXPECT_FALSE(view.onScreen);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// A report with nothing to pack makes no archive, attaches none, names none.
TEST_F(ReportTest, NothingToPackMakesNoArchive) {
  // Removes the settings there are to dump, and the unchecked box below rules out the source,
  // which leaves nothing for an archive.
  root().deleteSubkey("Settings");
  view.specific = false;
  Boxes boxes;
  sender().SendBugReport();
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_FALSE(mail.sent[0].attachment);
  EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued."});
  EXPECT_EQ(tree(temp()), Strings{}) << "the empty folder went";

  boxes.texts.clear();
  // The same empty report with a failing mail: now a folder does stay, but only for the text, and
  // no archive may be named in the box.
  mail.result = 3;
  sender().SendBugReport();
  std::string dir = folder();
  EXPECT_EQ(tree(dir), Strings{"report.txt"});
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].find(".zip"), std::string::npos) << boxes.texts[0];
  std::filesystem::remove_all(dir);

  // By clipboard the text needs no file, so again no folder may remain and the box must not ask
  // for an attachment.
  setMode(1);
  boxes.texts.clear();
  sender().SendBugReport();
  EXPECT_EQ(boxes.texts[0], "Text copied to clipboard.  Address to mail to is at end of message.");
  EXPECT_EQ(tree(temp()), Strings{});
}

TEST_F(ReportTest, ClipboardModes) {
  setMode(1);
  Boxes boxes;
  sender().SendBugReport();
  std::string archive = folder() + "/qumo3456.zip";
  ASSERT_EQ(clipboard.texts.size(), 1u);
  // The clipboard has no field for a recipient, so the address goes in as the last line of the
  // text.
  EXPECT_EQ(clipboard.texts[0], "It broke.\nAddress this message to:" + std::string(options::kBugReportAddress));
  EXPECT_EQ(boxes.texts, (Strings{"Text copied to clipboard.  Address to mail to is at end of message.\n"
                                  "Attach the following file to your message:\n" + archive,
                                  "Although text was copied to the clipboard, HTTP Integration not FULLY supported yet."}));
  // The archive has to outlive the report here, since the user is asked to attach it by hand.
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_TRUE(mail.sent.empty());
  EXPECT_FALSE(view.onScreen);

  setMode(2);
  boxes.texts.clear();
  // An empty memo leaves a single newline before the generated line, where "It broke." gives two:
  // one ends the memo's line, one makes the blank line.
  view.memo = "";
  sender().SendEnhancementRequest();
  EXPECT_EQ(boxes.texts, Strings{"Text copied to clipboard.  Address to mail to is at end of message."});
  // The clipboard's record is not cleared between the two reports, so this text is the second
  // entry.
  EXPECT_EQ(clipboard.texts[1],
            "\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0\nAddress this message to:" +
                std::string(options::kEnhancementAddress));
}

TEST_F(ReportTest, EnhancementByMail) {
  Boxes boxes;
  sender().SendEnhancementRequest();
  EXPECT_TRUE(view.groupHidden);
  EXPECT_EQ(view.caption, "Please provide a brief explanation of the enhancement/feature you would like to see:");
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_TRUE(mail.sawBusyForm);
  EXPECT_EQ(mail.sent[0].subject, "Quillomate Enhancement");
  EXPECT_EQ(mail.sent[0].recipient, options::kEnhancementAddress);
  EXPECT_EQ(mail.sent[0].body,
            "It broke.\n\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0");
  EXPECT_FALSE(mail.sent[0].attachment);
  EXPECT_EQ(boxes.texts, Strings{"Enhancement Request Queued Through MAPI."});
  // A request that was mailed has nothing to keep, so no folder may be left.
  EXPECT_EQ(tree(temp()), Strings{});
}

// A mail integration the program does not know sends nothing: it is said,
// and the text is kept where the user can find it, as when the mail
// program is missing.
TEST_F(ReportTest, AnUnknownModeKeepsTheTextAndSaysWhere) {
  for (std::int32_t mode : {9, 3, -1}) {
    for (bool bug : {true, false}) {
      SCOPED_TRACE(std::to_string(mode) + (bug ? " bug" : " enhancement"));
      setMode(mode);
      // Resets captions, counters and flags between rounds. It assigns to the same object, so the
      // pointer that the fake mail holds stays valid.
      view = {};
      view.memo = "My words.";
      view.source = source;
      Boxes boxes;
      if (bug) sender().SendBugReport();
      else sender().SendEnhancementRequest();
      // Neither route may be taken for an unknown mode; falling back to mail or clipboard would
      // fail here.
      EXPECT_TRUE(mail.sent.empty());
      EXPECT_TRUE(clipboard.texts.empty());
      EXPECT_FALSE(view.onScreen);
      std::string dir = folder();
      std::string address(bug ? options::kBugReportAddress : options::kEnhancementAddress);
      std::string text = readFile(dir + "/report.txt");
      EXPECT_NE(text.find("My words."), std::string::npos) << text;
      EXPECT_NE(text.find("To: " + address), std::string::npos) << text;
      EXPECT_EQ(tree(dir), bug ? (Strings{"qumo3456.zip", "report.txt"}) : Strings{"report.txt"});
      ASSERT_EQ(boxes.texts.size(), 1u);
      std::string said = "The report was not sent: the mail integration stored in the settings "
                         "(Options\\Bug-Enh Report Mail Integration = " +
                         std::to_string(mode) +
                         ") is none that this program knows. Choose one on the options dialog's IDE Options "
                         "page.\nPlease mail the report by hand to " +
                         address + "; it is kept here:\n" + dir + "/report.txt (the text)";
      // Only a bug report has an archive to name, so the line is added for that case alone.
      if (bug) said += "\n" + dir + "/qumo3456.zip (the archive to attach)";
      EXPECT_EQ(boxes.texts[0], said);
      std::filesystem::remove_all(dir);
    }
  }
}

TEST_F(ReportTest, ArchiveNameKeepsTheSignOfTheTickCount) {
  EXPECT_EQ(options::archiveName(123456), "qumo3456.zip");
  // The remainder by 10000 keeps the sign of the tick, as % does in C++: -2147481234 leaves -1234.
  // Zero gives a single digit, so nothing is padded.
  EXPECT_EQ(options::archiveName(-2147481234), "qumo-1234.zip");
  EXPECT_EQ(options::archiveName(0), "qumo0.zip");
}

TEST_F(ReportTest, ReportsUnderTheSameArchiveNameKeepTheirOwnFiles) {
  // Two reports ten seconds apart get the same archive name.
  view.source = source;
  sender().SendBugReport();
  // The stored value and the source's name both change between the reports, so each archive can be
  // told from the other by its contents.
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "3");
  std::filesystem::rename(source, sandbox.root() + "/src/unit2.pas");
  view.source = sandbox.root() + "/src/unit2.pas";
  // 123456 becomes 133456 and the last four digits stay 3456, so only the folders keep the two
  // archives apart.
  tick += 10000;
  sender().SendBugReport();
  auto dirs = reportFolders(temp());
  ASSERT_EQ(dirs.size(), 2u);
  ASSERT_EQ(mail.sent.size(), 2u);
  EXPECT_NE(mail.sent[0].attachment, mail.sent[1].attachment);
  auto first = entries(*mail.sent[0].attachment), second = entries(*mail.sent[1].attachment);
  EXPECT_TRUE(first.count("unit1.pas"));
  EXPECT_NE(first["debug.reg"].find("@=\"2\""), std::string::npos);
  EXPECT_TRUE(second.count("unit2.pas"));
  EXPECT_NE(second["debug.reg"].find("@=\"3\""), std::string::npos);
}

TEST_F(ReportTest, UnsavedProfileWithASourceFileStillSends) {
  root().deleteSubkey("Settings");
  userFiles();
  view.source = source;
  Boxes boxes;
  sender().SendBugReport();
  expectUserFilesUntouched();
  std::string archive = folder() + "/qumo3456.zip";
  auto inside = entries(archive);
  // Exactly one entry: the user's own debug.reg lies in the temp folder and must not be packed in
  // place of the dump that could not be made.
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside["unit1.pas"], "unit unit1;\n");
  EXPECT_EQ(tree(folder()), Strings{"qumo3456.zip"});
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].attachment, archive);
  EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued with attachment - " + archive});
}

TEST_F(ReportTest, ASourceInTheTempFolderIsLeftAlone) {
  // The report removes its working copy after packing. With the original in the temp folder
  // itself, this shows that only the copy goes.
  writeFile(temp("mine.pas"), "program mine;");
  view.source = temp("mine.pas");
  sender().SendBugReport();
  EXPECT_EQ(readFile(temp("mine.pas")), "program mine;");
  EXPECT_EQ(entries(folder() + "/qumo3456.zip")["mine.pas"], "program mine;");
}

// A source that cannot be sent is said when the report starts and again at
// OK, with the reason; the form comes back as typed and nothing stays.
TEST_F(ReportTest, AnUnreadableSourceKeepsTheFormAndLeavesNothing) {
  std::string missing = sandbox.root() + "/src/missing.pas";
  std::string said = "Cannot open file " + missing + ": No such file or directory";
  view.source = missing;
  view.memo = "Typed with care.";
  view.answers = {true, true, false};
  Boxes boxes;
  sender().SendBugReport();
  // One message as the report starts and one after each of the two OKs; the third showing is
  // cancelled, which ends the loop without another.
  EXPECT_EQ(boxes.texts, (Strings{said, said, said}));
  EXPECT_EQ(view.shown, 3) << "the form came back after each OK";
  EXPECT_EQ(view.memo, "Typed with care.");
  EXPECT_TRUE(mail.sent.empty());
  EXPECT_EQ(tree(temp()), Strings{});

  // Mended on the form: the report goes.
  boxes.texts.clear();
  view.shown = 0;
  // With no answers left each showing counts as OK, so the report ends only because the source is
  // mended on the way.
  view.answers = {};
  view.onShow = [&] {
    // The count is still 1 while the second showing runs, so the first OK meets the bad source and
    // the second a good one.
    if (view.shown == 1) view.source = source;
  };
  // A directory can be opened for reading on Linux, so this covers a failure other than a missing
  // file.
  view.source = sandbox.root() + "/src";
  sender().SendBugReport();
  EXPECT_EQ(boxes.texts[0], "Cannot open file " + sandbox.root() + "/src: Is a directory");
  EXPECT_EQ(boxes.texts[1], boxes.texts[0]);
  EXPECT_EQ(view.shown, 2);
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].body, "Typed with care.");
  EXPECT_EQ(entries(*mail.sent[0].attachment).size(), 2u);
}

// A FIFO as the source: said at the start and at OK without waiting for a
// writer, and the form comes back as typed.
TEST_F(ReportTest, AFifoAsTheSourceKeepsTheForm) {
  std::string fifo = sandbox.root() + "/src/f.pas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string said = "Cannot open file " + fifo + ": it is not a regular file";
  view.source = fifo;
  view.memo = "Typed with care.";
  view.answers = {true, false};
  // Opening a FIFO to read normally blocks until a writer comes, so the report runs through
  // inChild, where a hang becomes an empty result and not a stuck test.
  auto outcome = inChild([&] {
    Boxes boxes;
    sender().SendBugReport();
    // The helper hands back one string, so all there is to check is joined with bars: showings,
    // memo, number of mails, then the boxes in order.
    std::string out = std::to_string(view.shown) + "|" + view.memo + "|" + std::to_string(mail.sent.size());
    for (const auto& t : boxes.texts) out += "|" + t;
    return out;
  });
  ASSERT_TRUE(outcome) << "the report waited on the FIFO";
  EXPECT_EQ(*outcome, "2|Typed with care.|0|" + said + "|" + said);
  EXPECT_EQ(tree(temp()), Strings{});
}

// Every file read on the way to a report must be a regular file, and the
// open never waits: a FIFO is refused at once, by each reader.
TEST(RegularFiles, AFifoIsRefusedWithoutWaiting) {
  testing_support::Sandbox sandbox;
  std::string fifo = sandbox.root() + "/f.pas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string archive = sandbox.root() + "/a.zip";
  // One reader to try and the message it should give. On success each callback returns something
  // else, such as "copied", so a reader that accepts the FIFO fails the comparison.
  struct Case {
    std::string reader;
    std::function<std::string()> read;
    std::string said;
  };
  const std::string notRegular = fifo + ": it is not a regular file";
  for (const Case& c : {
           Case{"source check", [&] { return options::sourceFileProblem(fifo).value_or("read"); },
                "Cannot open file " + notRegular},
           Case{"source copy",
                [&] {
                  options::CopyFileChunked(fifo, sandbox.root() + "/copy");
                  return std::string("copied");
                },
                "Cannot open file " + notRegular},
           Case{"archive",
                [&] { return std::to_string(options::ZipArchiveWriter().addFiles(archive, {fifo}, 9)); },
                "Unable to write the archive " + archive + ": cannot read " + notRegular},
           Case{"INI file",
                [&] {
                  prefer::TPreferences prefs;
                  prefs.SetPreference(prefer::TStoragePref::pIniFile);
                  prefs.SetIniFileName(fifo);
                  return prefs.ReadString("Preferences", "LastUser", "read");
                },
                "Cannot open file " + notRegular},
       }) {
    SCOPED_TRACE(c.reader);
    auto said = inChild(c.read);
    ASSERT_TRUE(said) << "waited on the FIFO";
    EXPECT_EQ(*said, c.said);
  }
  // A refused source must not leave a target behind, neither an empty copy nor a begun archive.
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/copy"));
  EXPECT_FALSE(std::filesystem::exists(archive));
}

// A report that cannot be made whole is said; its files go, the form
// comes back.
TEST_F(ReportTest, AReportThatCannotBeMadeLeavesNothing) {
  // Acts like a disk that fills up: half an archive is on disk when the error comes, so the
  // cleanup has a partial file to remove.
  struct BrokenArchive : options::ArchiveWriter {
    int addFiles(const std::string& path, const std::vector<std::string>&, int) override {
      writeFile(path, "half");
      throw std::runtime_error("Unable to write the archive " + path + ": No space left on device");
    }
  } broken;
  archive = &broken;
  view.source = source;
  // OK starts the failing report, and the form that comes back is cancelled; a count of 2 showings
  // proves it did come back.
  view.answers = {true, false};
  Boxes boxes;
  sender().SendBugReport();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].ends_with("/qumo3456.zip: No space left on device")) << boxes.texts[0];
  EXPECT_EQ(view.shown, 2);
  EXPECT_EQ(tree(temp()), Strings{});
  // The second half needs the real writer again, so that the clash of names is the only thing that
  // can fail.
  archive = &zip;

  // A source named like the dump cannot take the dump's place.
  writeFile(sandbox.root() + "/src/debug.reg", "a source of that name");
  view.source = sandbox.root() + "/src/debug.reg";
  // Starts the same two answers over: OK, then cancel.
  view.shown = 0;
  boxes.texts.clear();
  sender().SendBugReport();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].starts_with("Cannot create file ")) << boxes.texts[0];
  EXPECT_TRUE(boxes.texts[0].ends_with("/debug.reg: File exists")) << boxes.texts[0];
  EXPECT_EQ(tree(temp()), Strings{});
  EXPECT_TRUE(mail.sent.empty());
}

TEST_F(ReportTest, ReadsProfileNameAndMode) {
  root().setSubkeyDefault("Preferences\\LastUser", "Mine");
  setMode(2);
  auto s = sender();
  EXPECT_EQ(s.profileName(), "Mine");
  EXPECT_EQ(s.mode(), 2);
  EXPECT_EQ(s.tempDirectory(), sandbox.tempDir());
  // A new sender is made after this change, so the check does not depend on when a sender reads
  // the name.
  root().setSubkeyDefault("Preferences\\LastUser", "");
  EXPECT_EQ(sender().profileName(), "Default") << "an empty name is the default profile";
}

TEST(CopyFileChunked, SizesAroundTheChunk) {
  testing_support::Sandbox sandbox;
  std::string out = sandbox.root() + "/out";
  // Nothing at all, less than one chunk, an exact multiple of the chunk with no short read at the
  // end, and two chunks with half a chunk left over.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, options::kCopyChunk * 2, options::kCopyChunk * 5 / 2}) {
    std::string bytes(size, '\0');
    // Multiples of 7 repeat every 256 bytes, so on their own they could hide a chunk that was
    // dropped or written twice. The second term shifts the pattern by one every 50000 bytes: byte
    // 0 is 0, while byte 51200 is 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 50000);
    writeFile(sandbox.root() + "/in", bytes);
    // The copy refuses a target that exists, so the one from the round before has to go first.
    std::filesystem::remove(out);
    EXPECT_TRUE(options::CopyFileChunked(sandbox.root() + "/in", out));
    EXPECT_EQ(readFile(out), bytes) << size;
    EXPECT_EQ(modeOf(out), 0600u);
  }
}

TEST(CopyFileChunked, FailuresGiveTheReason) {
  testing_support::Sandbox sandbox;
  std::string in = sandbox.root() + "/in", out = sandbox.root() + "/out";
  writeFile(in, "text");
  writeFile(out, "kept");
  auto error = [](const std::string& from, const std::string& to) {
    try {
      options::CopyFileChunked(from, to);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("copied");
  };
  // The target exists here as well, yet the message is about the source, so the source is opened
  // before the target is created.
  EXPECT_EQ(error(sandbox.root() + "/none", out), "Cannot open file " + sandbox.root() + "/none: No such file or directory");
  EXPECT_EQ(error(sandbox.root(), out), "Cannot open file " + sandbox.root() + ": Is a directory");
  EXPECT_EQ(error(in, out), "Cannot create file " + out + ": File exists");
  // The refused copy must not have truncated the file that was there.
  EXPECT_EQ(readFile(out), "kept");
  // The link points to nothing. Creating through it would make the file elsewhere, so the link
  // itself has to count as existing.
  std::filesystem::create_symlink(sandbox.root() + "/elsewhere", sandbox.root() + "/link");
  EXPECT_EQ(error(in, sandbox.root() + "/link"), "Cannot create file " + sandbox.root() + "/link: File exists");
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/elsewhere")) << "no link followed";
}

// A newline goes in only where the text is not empty and does not already end in one, so neither a
// leading blank line nor a doubled break appears.
TEST(MemoLines, AddLine) {
  EXPECT_EQ(options::addLine("", "x"), "x");
  EXPECT_EQ(options::addLine("a", "x"), "a\nx");
  EXPECT_EQ(options::addLine("a\n", "x"), "a\nx");
}

}  // namespace
