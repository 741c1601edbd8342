// The report form with the real mail sender: stand-in xdg-email programs
// first on PATH (one without a mail program, one that takes the message, one
// that does not return), each report's files checked afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "options/mail.h"
#include "options/report_test_support.h"
#include "options/test_helpers.h"
#include "options/text_entry_form.h"
#include "options/zip_archive.h"
#include "tests/test_support.h"

namespace {

using namespace options;
using options::testing::Boxes;
using options::testing::entries;
using options::testing::reportFolders;
using options::testing::tree;
using testing_support::readFile;
using testing_support::writeFile;
using Strings = std::vector<std::string>;

// Acts on the report form once it shows modally.
void whenShown(std::function<void(TTextEntryForm&)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* form = qobject_cast<TTextEntryForm*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*form);
    }
  });
  timer->start(5);
}

// Acts once the report form shows that it waits for the mail program.
void whenWaiting(TTextEntryForm& form, std::function<void()> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act, &form] {
    if (form.isVisible() && !form.OKButton->isEnabled()) {
      timer->stop();
      timer->deleteLater();
      act();
    }
  });
  timer->start(5);
}

struct FakeClipboard : Clipboard {
  void setText(const std::string&) override {}
};

class ReportFormTest : public ::testing::Test {
 protected:
  ReportFormTest() : path(bin) {
    auto root = *platform::registry::Key::create(platform::registry::Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate");
    root.setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "2");
    source = sandbox.root() + "/unit1.pas";
    writeFile(source, "unit unit1;\n");
    // The user's own files, named as the report's are.
    for (auto name : {"debug.reg", "unit1.pas", "qumo42.zip", "report.txt"})
      writeFile(temp() + name, std::string("the user's ") + name);
  }
  ~ReportFormTest() override {
    for (auto name : {"debug.reg", "unit1.pas", "qumo42.zip", "report.txt"})
      EXPECT_EQ(readFile(temp() + name), std::string("the user's ") + name) << "untouched";
  }
  std::string temp() { return sandbox.tempDir(); }
  // The temp folder's entries besides the user's own files.
  Strings reportFiles() {
    Strings out;
    for (const auto& f : tree(temp()))
      if (f.starts_with("quillomate-report-")) out.push_back(f.substr(f.find('/') == std::string::npos ? f.size() : f.find('/') + 1));
    std::erase(out, "");
    return out;
  }
  std::string folder() {
    auto all = reportFolders(temp());
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? "none" : all[0];
  }
  void xdgEmail(const std::string& script) { options::testing::standIn(bin, "xdg-email", script); }
  // A bug report with the text typed and OK pressed.
  void bugReport(TTextEntryForm& form, const std::string& text = "It broke.") {
    form.SetSourceFileName(source);
    whenShown([text](TTextEntryForm& f) {
      f.Memo->setPlainText(QString::fromStdString(text));
      f.OKButton->click();
    });
    form.SendBugReport();
  }

  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  options::testing::PathFirst path;
  Boxes boxes;
  XdgEmailSender mail;
  ZipArchiveWriter zip;
  FakeClipboard clipboard;
  ReportServices services{mail, zip, clipboard, [] { return 42; }};
  std::string source;
};

TEST_F(ReportFormTest, NoMailProgramKeepsTheArchiveAndTheTextAndSaysWhere) {
  xdgEmail("exit 3\n");
  TTextEntryForm form(services);
  bugReport(form);
  std::string dir = folder();
  EXPECT_EQ(reportFiles(), (Strings{"qumo42.zip", "report.txt"}));
  EXPECT_EQ(entries(dir + "/qumo42.zip").size(), 2u);
  EXPECT_TRUE(readFile(dir + "/report.txt").ends_with("\n\nIt broke.\n"));
  EXPECT_EQ(boxes.texts,
            Strings{"The report did not reach the mail program: xdg-email ended with status 3: a tool it needs "
                    "was not found.\nPlease mail the report by hand to " + std::string(kBugReportAddress) +
                    "; it is kept here:\n" + dir + "/report.txt (the text)\n" + dir +
                    "/qumo42.zip (the archive to attach)"});
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(ReportFormTest, NoXdgEmailAtAll) {
  ::setenv("PATH", bin.c_str(), 1);  // restored by the fixture
  TTextEntryForm form(services);
  whenShown([](TTextEntryForm& f) { f.OKButton->click(); });
  form.SendEnhancementRequest();
  EXPECT_EQ(reportFiles(), Strings{"report.txt"});
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].starts_with("The mail program could not be started: xdg-email was not found"))
      << boxes.texts[0];
}

TEST_F(ReportFormTest, TakenByTheMailProgram) {
  // The stand-in notes its arguments and whether the attachment is there.
  xdgEmail("printf '%s\\n' \"$@\" > \"$0.args\"\nfor a; do [ -f \"$a\" ] && echo present >> \"$0.args\"; done\nexit 0\n");
  TTextEntryForm form(services);
  bugReport(form);
  std::string archive = folder() + "/qumo42.zip";
  EXPECT_EQ(reportFiles(), Strings{"qumo42.zip"}) << "only the archive the mail program attaches";
  EXPECT_EQ(readFile(bin + "/xdg-email.args"), "--utf8\n--subject\nQuillomate Bug\n--body\nIt broke.\n--attach\n" +
                                                   archive + "\n" + std::string(kBugReportAddress) + "\npresent\n");
  EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued with attachment - " + archive});

  // Cancelled: nothing is made.
  std::filesystem::remove_all(folder());
  TTextEntryForm again(services);
  again.SetSourceFileName(source);
  whenShown([](TTextEntryForm& f) { f.CancelButton->click(); });
  again.SendBugReport();
  EXPECT_EQ(reportFiles(), Strings{});
}

// A mail program that does not return: the form stays up, busy and
// answering, and closing it (Close button or close box) ends the wait.
TEST_F(ReportFormTest, AMailProgramThatDoesNotReturn) {
  xdgEmail("echo $$ > \"$0.pid.new\"\nmv \"$0.pid.new\" \"$0.pid\"\nexec sleep 600\n");
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    boxes.texts.clear();
    TTextEntryForm form(services);
    bool sawWait = false;
    whenShown([&](TTextEntryForm& f) {
      whenWaiting(f, [&] {
        sawWait = true;
        EXPECT_TRUE(f.isVisible());
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        EXPECT_EQ(f.Memo->toPlainText(), "It broke.") << "still readable";
        EXPECT_TRUE(f.Memo->isReadOnly());
        EXPECT_EQ(f.CancelButton->text(), "&Close");
        EXPECT_TRUE(f.CancelButton->isEnabled());
        // It takes input: a key press reaches the form.
        QTest::keyClick(f.Memo, Qt::Key_End);
        if (closeBox) f.close();
        else QTest::mouseClick(f.CancelButton, Qt::LeftButton);
      });
      f.Memo->setPlainText("It broke.");
      f.OKButton->click();
    });
    form.SetSourceFileName(source);
    form.SendBugReport();
    // Still running: the wait was given up, not waited out.
    std::string pidFile = bin + "/xdg-email.pid";
    for (int i = 0; i < 12000 && !std::filesystem::exists(pidFile); ++i) QTest::qWait(10);
    ASSERT_TRUE(std::filesystem::exists(pidFile)) << "xdg-email ran";
    const auto pid = static_cast<pid_t>(std::stoi(readFile(pidFile)));
    EXPECT_EQ(::kill(pid, 0), 0) << "the wait was given up";
    EXPECT_TRUE(sawWait);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QApplication::overrideCursor());
    std::string dir = folder();
    EXPECT_EQ(reportFiles(), (Strings{"qumo42.zip", "report.txt"}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].starts_with(
        "The mail program has not answered yet, so the report may not have reached it.\nIf it does not bring the "
        "message up, please mail the report by hand to "))
        << boxes.texts[0];
    EXPECT_TRUE(boxes.texts[0].ends_with(":\n" + dir + "/report.txt (the text)\n" + dir +
                                         "/qumo42.zip (the archive to attach)"))
        << boxes.texts[0];
    ::kill(pid, SIGTERM);
    std::filesystem::remove(pidFile);
    std::filesystem::remove_all(dir);
  }
}

TEST_F(ReportFormTest, AMailProgramThatAnswersLate) {
  xdgEmail("sleep 0.5\nexit 0\n");
  TTextEntryForm form(services);
  bool sawWait = false;
  whenShown([&](TTextEntryForm& f) {
    whenWaiting(f, [&] { sawWait = QApplication::overrideCursor() != nullptr; });
    f.OKButton->click();
  });
  form.SendEnhancementRequest();
  EXPECT_TRUE(sawWait);
  EXPECT_EQ(boxes.texts, Strings{"Enhancement Request Queued Through MAPI."});
  EXPECT_FALSE(QApplication::overrideCursor());
  EXPECT_EQ(reportFiles(), Strings{});
  EXPECT_EQ(form.InfoLabel->text(),
            "Please provide a brief explanation of the enhancement/feature you would like to see:");
}

// options BUG, <missing file>: said at the start with the reason, and again
// at OK; the form keeps what was typed; nothing is left behind.
TEST_F(ReportFormTest, AMissingSourceFileLosesNothing) {
  xdgEmail("exit 0\n");
  std::string missing = sandbox.root() + "/missing.pas";
  std::string said = "Cannot open file " + missing + ": No such file or directory";
  TTextEntryForm form(services);
  form.SetSourceFileName(missing);
  bool cameBack = false;
  whenShown([&](TTextEntryForm& f) {
    EXPECT_EQ(boxes.texts, Strings{said}) << "said before anything is typed";
    f.Memo->setPlainText("Typed with care.");
    whenShown([&](TTextEntryForm& again) {
      cameBack = true;
      EXPECT_EQ(boxes.texts, (Strings{said, said}));
      EXPECT_EQ(again.Memo->toPlainText(), "Typed with care.");
      EXPECT_EQ(reportFolders(temp()), Strings{}) << "nothing left behind";
      again.SpecificNameCombo->setText(QString::fromStdString(source));
      again.OKButton->click();
    });
    f.OKButton->click();
  });
  form.SendBugReport();
  EXPECT_TRUE(cameBack);
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_TRUE(boxes.texts[2].starts_with("Quillomate Bug queued with attachment - "));
  EXPECT_EQ(entries(folder() + "/qumo42.zip").count("unit1.pas"), 1u);

  // Given up on: nothing made.
  std::filesystem::remove_all(folder());
  TTextEntryForm other(services);
  other.SetSourceFileName(missing);
  whenShown([](TTextEntryForm& f) {
    whenShown([](TTextEntryForm& again) { again.CancelButton->click(); });
    f.OKButton->click();
  });
  other.SendBugReport();
  EXPECT_EQ(reportFiles(), Strings{});
}

// A text too long to hand to the mail program as the body (200 KiB, or
// fewer bytes that its URI makes three or six times as long) goes as a file
// beside the archive; the body and the box say so. The stand-in notes its
// arguments.
TEST_F(ReportFormTest, ATextTooLongForTheBodyGoesAsAFile) {
  xdgEmail("printf '%s\\n' \"$@\" > \"$0.args\"\nexit 0\n");
  std::string words;
  while (words.size() < 200 * 1024) words += "word ";
  const std::string address(kBugReportAddress);
  const std::string said = "The text of this report is too long for the body of a message; it is in the attached "
                           "file report.txt.";
  struct Case {
    const char* what;
    std::string text;
    bool asFile;
  };
  for (const Case& c : {Case{"a short text", "It broke.", false}, Case{"200 KiB", words, true},
                        Case{"44 KiB of blanks", std::string(44 * 1024, ' ') + "end", true},
                        Case{"22 000 empty lines", std::string(22000, '\n') + "end", true}}) {
    SCOPED_TRACE(c.what);
    boxes.texts.clear();
    TTextEntryForm form(services);
    bugReport(form, c.text);
    std::string dir = folder(), archive = dir + "/qumo42.zip";
    std::string args = readFile(bin + "/xdg-email.args");
    if (!c.asFile) {
      EXPECT_EQ(args, "--utf8\n--subject\nQuillomate Bug\n--body\n" + c.text + "\n--attach\n" + archive + "\n" +
                          address + "\n");
      EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued with attachment - " + archive});
    } else {
      EXPECT_TRUE(args == "--utf8\n--subject\nQuillomate Bug\n--body\n" + said + "\n--attach\n" + dir +
                              "/report.txt\n--attach\n" + archive + "\n" + address + "\n")
          << args.substr(0, 300);
      EXPECT_TRUE(readFile(dir + "/report.txt") == c.text) << "the text as typed";
      EXPECT_EQ(boxes.texts, Strings{"Quillomate Bug queued with attachment - " + archive +
                                     "\nIts text is too long for the body of a message and goes with it as the file " +
                                     dir + "/report.txt."});
    }
    std::filesystem::remove_all(dir);
  }
}

// A long request goes as a file of its own; when the mail program then
// fails, the box names that file, which is not written again.
TEST_F(ReportFormTest, ALongRequestGoesAsAFileAndStaysWhenTheMailProgramFails) {
  std::string text;
  while (text.size() < 200 * 1024) text += "word ";
  const std::string sent = text + "\n\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0";
  for (int status : {0, 3}) {
    SCOPED_TRACE(status);
    xdgEmail("printf '%s\\n' \"$@\" > \"$0.args\"\nexit " + std::to_string(status) + "\n");
    boxes.texts.clear();
    TTextEntryForm form(services);
    whenShown([&](TTextEntryForm& f) {
      f.Memo->setPlainText(QString::fromStdString(text));
      f.OKButton->click();
    });
    form.SendEnhancementRequest();
    std::string dir = folder();
    EXPECT_EQ(reportFiles(), Strings{"report.txt"});
    EXPECT_TRUE(readFile(dir + "/report.txt") == sent);
    EXPECT_NE(readFile(bin + "/xdg-email.args").find("\n--attach\n" + dir + "/report.txt\n"), std::string::npos);
    ASSERT_EQ(boxes.texts.size(), 1u);
    if (status == 0) {
      EXPECT_EQ(boxes.texts[0], "Enhancement Request Queued Through MAPI.\nIts text is too long for the body of a "
                                "message and goes with it as the file " + dir + "/report.txt.");
    } else {
      EXPECT_TRUE(boxes.texts[0].ends_with("; it is kept here:\n" + dir + "/report.txt (the text)")) << boxes.texts[0];
    }
    std::filesystem::remove_all(dir);
  }
}

// The memo as Qt holds it: the characters laid out again after a change (Qt
// lays out each block the change touches whole), its longest block, and
// where a place in the document is in the text.
class MemoLayout {
 public:
  explicit MemoLayout(ReportText& memo) : doc_(memo.document()) {
    connection_ = QObject::connect(doc_, &QTextDocument::contentsChange, [this](int position, int, int added) {
      for (QTextBlock b = doc_->findBlock(position); b.isValid() && b.position() <= position + added; b = b.next())
        laidOut += b.length();
    });
  }
  ~MemoLayout() { QObject::disconnect(connection_); }
  int longestBlock() const {
    int most = 0;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) most = std::max(most, b.length() - 1);
    return most;
  }
  int inText(int position) const {
    int pieces = 0;
    for (QTextBlock b = doc_->begin().next(); b.isValid() && b.position() <= position; b = b.next())
      pieces += ReportText::continuesLine(b);
    return position - pieces;
  }
  qsizetype laidOut = 0;

 private:
  QTextDocument* doc_;
  QMetaObject::Connection connection_;
};

// Compares long texts, naming the first difference rather than printing
// them.
::testing::AssertionResult sameText(const QString& shown, const QString& expected) {
  if (shown == expected) return ::testing::AssertionSuccess();
  qsizetype at = 0;
  while (at < shown.size() && at < expected.size() && shown[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "the texts differ from character " << at << " on (" << shown.size()
                                       << " characters, expected " << expected.size() << "): \""
                                       << shown.mid(at, 20).toStdString() << "\" for \""
                                       << expected.mid(at, 20).toStdString() << "\"";
}

void placeCaret(ReportText& memo, int position, int anchor = -1) {
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(anchor < 0 ? position : anchor);
  if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
  memo.setTextCursor(cursor);
}

// After a megabyte pasted on one line (words, then no blank at all), a key
// lays out a piece of that line, not all of it, and the text stays as typed:
// whatever the caret's place among the pieces, through copy, undo and redo.
// Once no line is long, the text wraps at words as before.
TEST_F(ReportFormTest, AfterAMegabyteLineAKeyLaysOutAPieceOfIt) {
  TTextEntryForm form(services);
  form.show();
  ReportText& memo = *form.Memo;
  QTextDocument& doc = *memo.document();
  MemoLayout layout(memo);
  QString line;
  while (line.size() < (1 << 19)) line += "word ";
  line += QString(1 << 19, 'x');
  QString expected = "Typed first: " + line;
  QTest::keyClicks(&memo, "Typed first: ");
  QApplication::clipboard()->setText(line);
  QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(sameText(memo.text(), expected));
  EXPECT_LE(layout.longestBlock(), ReportText::kLongLine);
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo.text(), "Typed first: ") << "undone";
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(sameText(memo.text(), expected)) << "redone";
  EXPECT_LE(layout.longestBlock(), ReportText::kLongLine);

  struct Key {
    const char* what;
    int piece;   // the block, a piece; -1: the last block
    int offset;  // the caret's place from the block's start; -1: the end of the block before
    Qt::Key key;
    std::function<void(QString&, int)> edit;  // on the text, at the caret's place in it
  };
  auto insert = [](QChar c) { return [c](QString& text, int at) { text.insert(at, c); }; };
  const Key keys[] = {
      {"a letter amid a piece of words", 20, 10, Qt::Key_A, insert('a')},
      {"a letter amid a piece without blanks", 200, 10, Qt::Key_A, insert('a')},
      {"Backspace at a piece's start", 30, 0, Qt::Key_Backspace, [](QString& t, int at) { t.remove(at - 1, 1); }},
      {"Delete at a piece's end", 40, -1, Qt::Key_Delete, [](QString& t, int at) { t.remove(at, 1); }},
      {"Enter at a piece's start", 50, 0, Qt::Key_Return, insert('\n')},
      {"Enter amid a piece", 210, 5, Qt::Key_Return, insert('\n')},
      {"a letter at the end", -1, 0, Qt::Key_B, insert('b')},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.what);
    QTextBlock block = k.piece < 0 ? doc.lastBlock() : doc.findBlockByNumber(k.piece);
    if (k.piece >= 0) {
      ASSERT_TRUE(ReportText::continuesLine(block));
    }
    int position = k.piece < 0    ? block.position() + block.length() - 1  // the text's end
                   : k.offset < 0 ? block.position() - 1                     // the end of the piece before
                                  : block.position() + k.offset;
    placeCaret(memo, position);
    int at = layout.inText(position);
    layout.laidOut = 0;
    QTest::keyClick(&memo, k.key);
    memo.repaint();
    QCoreApplication::processEvents();
    k.edit(expected, at);
    ASSERT_TRUE(sameText(memo.text(), expected));
    EXPECT_LE(layout.laidOut, 2 * ReportText::kLongLine);
    EXPECT_LE(layout.longestBlock(), ReportText::kLongLine);
  }

  // A line break an input method commits amid a piece is a line break.
  {
    QTextBlock block = doc.findBlockByNumber(220);
    ASSERT_TRUE(ReportText::continuesLine(block));
    placeCaret(memo, block.position() + 3);
    int at = layout.inText(block.position() + 3);
    QInputMethodEvent committed;
    committed.setCommitString("x\ny");
    QApplication::sendEvent(&memo, &committed);
    expected.insert(at, "x\ny");
    EXPECT_TRUE(sameText(memo.text(), expected));
  }

  // Copied across pieces: the text between, as typed.
  QTextBlock first = doc.findBlockByNumber(60), last = doc.findBlockByNumber(63);
  placeCaret(memo, last.position() + 7, first.position() + 5);
  QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
  int from = layout.inText(first.position() + 5), to = layout.inText(last.position() + 7);
  EXPECT_TRUE(sameText(QApplication::clipboard()->text(), expected.mid(from, to - from)));

  // Sent as typed.
  form.setMemoText(expected.toStdString());
  EXPECT_TRUE(sameText(QString::fromStdString(form.memoText()), expected));

  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&memo, Qt::Key_Delete);
  QTest::keyClicks(&memo, "the following words");
  EXPECT_EQ(memo.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_EQ(memo.text(), "the following words");
}

// Two long lines joined by Backspace make a line longer than a piece: it is
// cut into pieces once joined. Undo takes back the cut, then the join, and
// redo does both again, without a cut in between that would end the redo.
TEST_F(ReportFormTest, LinesJoinedIntoALongOneAreCutIntoPieces) {
  TTextEntryForm form(services);
  ReportText& memo = *form.Memo;
  QTextDocument& doc = *memo.document();
  MemoLayout layout(memo);
  const QString a(ReportText::kLongLine - 10, 'a'), b(ReportText::kLongLine - 10, 'b');
  memo.setPlainText(a + "\n" + b);
  EXPECT_EQ(doc.blockCount(), 2);
  placeCaret(memo, doc.lastBlock().position());
  QTest::keyClick(&memo, Qt::Key_Backspace);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sameText(memo.text(), a + b));
  EXPECT_LE(layout.longestBlock(), ReportText::kPiece);
  struct Step {
    QKeyCombination key;
    QString text;
    int blocks;
  };
  for (const Step& step : {Step{Qt::ControlModifier | Qt::Key_Z, a + b, 1},
                           Step{Qt::ControlModifier | Qt::Key_Z, a + "\n" + b, 2},
                           Step{Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z, a + b, 1},
                           Step{Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z, a + b, 5}}) {
    QTest::keyClick(&memo, step.key.key(), step.key.keyboardModifiers());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sameText(memo.text(), step.text));
    EXPECT_EQ(doc.blockCount(), step.blocks);
  }
}

// Tab and Shift+Tab in the text move the focus, as in a form's memo; the text
// keeps no tab.
TEST_F(ReportFormTest, TabMovesTheFocusOutOfTheText) {
  TTextEntryForm form(services);
  bool checked = false;
  whenShown([&](TTextEntryForm& f) {
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Memo->setFocus();
    QTest::keyClicks(f.Memo, "It broke.");
    QTest::keyClick(f.Memo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.OKButton);
    QTest::keyClick(f.OKButton, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.Memo);
    QTest::keyClick(f.Memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), f.Memo);
    EXPECT_EQ(f.Memo->text(), "It broke.");
    checked = true;
    f.CancelButton->click();
  });
  form.SendEnhancementRequest();
  EXPECT_TRUE(checked);
}

}  // namespace
