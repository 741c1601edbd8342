#include "options/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

#include "options/app.h"
#include "options/qorcopy.h"
#include "options/zip_archive.h"
#include "options/test_helpers.h"
#include "tests/test_support.h"

namespace {

using options::testing::Boxes;

using platform::registry::Hive;
using platform::registry::Key;
using testing_support::readFile;
using testing_support::writeFile;

class FakeView : public options::ReportView {
 public:
  std::string caption = "Please provide a brief explanation of the ";
  bool ok = true;
  int shown = 0;
  std::string memo = "It broke.";
  bool specific = true;
  std::string source;
  bool groupHidden = false;

  std::string infoCaption() const override { return caption; }
  void setInfoCaption(const std::string& c) override { caption = c; }
  bool showModal() override {
    ++shown;
    return ok;
  }
  std::string memoText() const override { return memo; }
  void setMemoText(const std::string& t) override { memo = t; }
  bool sendSpecificChecked() const override { return specific; }
  std::string specificName() const override { return source; }
  void hideFileGroup() override { groupHidden = true; }
};

struct FakeMail : options::MailSender {
  std::vector<options::MailMessage> sent;
  int result = 0;
  int send(const options::MailMessage& m) override {
    sent.push_back(m);
    return result;
  }
};

struct FakeClipboard : options::Clipboard {
  std::vector<std::string> texts;
  void setText(const std::string& t) override { texts.push_back(t); }
};


// The entries of an archive with their bytes.
std::map<std::string, std::string> entries(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_close(z);
  return out;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "2");
    source = sandbox.root() + "/src/unit1.pas";
    std::filesystem::create_directories(sandbox.root() + "/src");
    writeFile(source, "unit unit1;\n");
  }
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  void setMode(std::int32_t mode) {
    root().createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", static_cast<std::uint32_t>(mode));
  }
  options::ReportSender sender() {
    return options::ReportSender(view, {mail, archive, clipboard, [this] { return tick; }});
  }
  std::string temp(std::string_view name) { return sandbox.tempDir() + std::string(name); }
  bool exists(std::string_view name) { return std::filesystem::exists(temp(name)); }

  testing_support::Sandbox sandbox;
  FakeView view;
  FakeMail mail;
  FakeClipboard clipboard;
  options::ZipArchiveWriter archive;
  std::int32_t tick = 123456;
  std::string source;
};

TEST_F(ReportTest, CancelDoesNothing) {
  Boxes boxes;
  view.ok = false;
  sender().SendBugReport();
  sender().SendEnhancementRequest();
  EXPECT_EQ(view.shown, 2);
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.tempDir()));
  EXPECT_TRUE(mail.sent.empty());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ReportTest, BugReportWithASourceFile) {
  Boxes boxes;
  view.source = source;
  sender().SendBugReport();
  EXPECT_EQ(view.caption, "Please provide a brief explanation of the bug/undesired behaviour:");
  auto inside = entries(temp("qumo3456.zip"));
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside["unit1.pas"], "unit unit1;\n");
  EXPECT_EQ(inside["debug.reg"],
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default\\General]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Morvane\\Quillomate\\Settings\\Default\\General\\Keyword "
            "Conversion]\r\n@=\"2\"\r\n");
  EXPECT_FALSE(exists("debug.reg"));
  EXPECT_FALSE(exists("unit1.pas"));
  EXPECT_EQ(readFile(source), "unit unit1;\n");
  struct stat st {};
  ASSERT_EQ(::stat(temp("qumo3456.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].subject, "Quillomate Bug");
  EXPECT_EQ(mail.sent[0].recipient, options::kBugReportAddress);
  EXPECT_EQ(mail.sent[0].body, "It broke.");
  EXPECT_EQ(mail.sent[0].attachment, temp("qumo3456.zip"));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Quillomate Bug queued with attachment - " + temp("qumo3456.zip")});
}

TEST_F(ReportTest, BugReportWithoutASourceFile) {
  for (bool specific : {false, true}) {
    view.specific = specific;
    view.source = specific ? "" : source;
    tick = specific ? 1 : 2;
    sender().SendBugReport();
    auto inside = entries(temp(options::archiveName(tick)));
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside.count("debug.reg"));
    EXPECT_FALSE(exists("debug.reg"));
  }
}

TEST_F(ReportTest, FailedSendShowsNothing) {
  Boxes boxes;
  mail.result = 1;
  sender().SendBugReport();
  EXPECT_EQ(mail.sent.size(), 1u);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_TRUE(exists("qumo3456.zip"));
}

TEST_F(ReportTest, ClipboardModes) {
  setMode(1);
  Boxes boxes;
  sender().SendBugReport();
  ASSERT_EQ(clipboard.texts.size(), 1u);
  EXPECT_EQ(clipboard.texts[0], "It broke.\nAddress this message to:" + std::string(options::kBugReportAddress));
  EXPECT_EQ(boxes.texts,
            (std::vector<std::string>{
                "Text copied to clipboard.  Address to mail to is at end of message.\n"
                "Attach the following file to your message:\n" + temp("qumo3456.zip"),
                "Although text was copied to the clipboard, HTTP Integration not FULLY supported yet."}));
  EXPECT_TRUE(mail.sent.empty());

  setMode(2);
  boxes.texts.clear();
  view.memo = "";
  sender().SendEnhancementRequest();
  EXPECT_EQ(boxes.texts,
            std::vector<std::string>{"Text copied to clipboard.  Address to mail to is at end of message."});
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
  EXPECT_EQ(mail.sent[0].subject, "Quillomate Enhancement");
  EXPECT_EQ(mail.sent[0].recipient, options::kEnhancementAddress);
  EXPECT_EQ(mail.sent[0].body,
            "It broke.\n\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0");
  EXPECT_FALSE(mail.sent[0].attachment);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enhancement Request Queued Through MAPI."});
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.tempDir()));
}

TEST_F(ReportTest, UnknownModeMakesTheFilesAndSendsNothing) {
  for (std::int32_t mode : {3, -1}) {
    setMode(mode);
    Boxes boxes;
    sender().SendBugReport();
    EXPECT_TRUE(exists("qumo3456.zip"));
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_TRUE(clipboard.texts.empty());
    EXPECT_TRUE(boxes.texts.empty());
  }
}

TEST_F(ReportTest, ArchiveNameKeepsTheSignOfTheTickCount) {
  EXPECT_EQ(options::archiveName(123456), "qumo3456.zip");
  EXPECT_EQ(options::archiveName(-2147481234), "qumo-1234.zip");
  EXPECT_EQ(options::archiveName(0), "qumo0.zip");
}

TEST_F(ReportTest, AReportNeverSendsAnotherReportsFiles) {
  // Two reports ten seconds apart get the same archive name.
  view.source = source;
  sender().SendBugReport();
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "3");
  std::filesystem::rename(source, sandbox.root() + "/src/unit2.pas");
  view.source = sandbox.root() + "/src/unit2.pas";
  tick += 10000;
  sender().SendBugReport();
  auto inside = entries(temp("qumo3456.zip"));
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_TRUE(inside.count("unit2.pas"));
  EXPECT_NE(inside["debug.reg"].find("@=\"3\""), std::string::npos) << "this report's dump";
  EXPECT_FALSE(exists("debug.reg"));
  EXPECT_FALSE(exists("unit2.pas"));

  // Nothing to archive: the earlier archive of that name does not go out.
  root().deleteSubkey("Settings");
  view.specific = false;
  tick += 10000;
  sender().SendBugReport();
  EXPECT_FALSE(exists("qumo3456.zip"));
  ASSERT_EQ(mail.sent.size(), 3u);
}

TEST_F(ReportTest, UnsavedProfileWithASourceFileStillSends) {
  root().deleteSubkey("Settings");
  writeFile(temp("debug.reg"), "a dump left by an earlier report");
  view.source = source;
  Boxes boxes;
  sender().SendBugReport();
  auto inside = entries(temp("qumo3456.zip"));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside["unit1.pas"], "unit unit1;\n");
  EXPECT_FALSE(exists("unit1.pas")) << "the copy is deleted";
  EXPECT_EQ(readFile(temp("debug.reg")), "a dump left by an earlier report") << "neither archived nor deleted";
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].body, "It broke.");
  EXPECT_EQ(mail.sent[0].attachment, temp("qumo3456.zip"));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Quillomate Bug queued with attachment - " + temp("qumo3456.zip")});
}

TEST_F(ReportTest, UnsavedProfileAloneMakesNoArchive) {
  root().deleteSubkey("Settings");
  view.specific = false;
  sender().SendBugReport();
  EXPECT_FALSE(exists("qumo3456.zip"));
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent[0].attachment, temp("qumo3456.zip"));
}

TEST_F(ReportTest, ASourceInTheTempFolderIsNeitherEmptiedNorDeleted) {
  writeFile(temp("mine.pas"), "program mine;");
  view.source = temp("mine.pas");
  sender().SendBugReport();
  EXPECT_EQ(readFile(temp("mine.pas")), "program mine;");
  EXPECT_EQ(entries(temp("qumo3456.zip"))["mine.pas"], "program mine;");
}

TEST_F(ReportTest, AMissingSourceEndsTheReportBeforeTheArchive) {
  view.source = sandbox.root() + "/src/none.pas";
  try {
    sender().SendBugReport();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot open file " + view.source);
  }
  EXPECT_TRUE(exists("debug.reg"));
  EXPECT_FALSE(exists("qumo3456.zip"));
}

TEST_F(ReportTest, ReadsProfileNameAndMode) {
  root().setSubkeyDefault("Preferences\\LastUser", "Mine");
  setMode(2);
  auto s = sender();
  EXPECT_EQ(s.profileName(), "Mine");
  EXPECT_EQ(s.mode(), 2);
  EXPECT_EQ(s.tempDirectory(), sandbox.tempDir());
  root().setSubkeyDefault("Preferences\\LastUser", "");
  EXPECT_EQ(sender().profileName(), "Default") << "an empty name is the default profile";
}

TEST(CopyFileChunked, SizesAroundTheChunk) {
  testing_support::Sandbox sandbox;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, options::kCopyChunk * 2, options::kCopyChunk * 5 / 2}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 50000);
    writeFile(sandbox.root() + "/in", bytes);
    EXPECT_TRUE(options::CopyFileChunked(sandbox.root() + "/in", "out"));
    EXPECT_EQ(readFile(sandbox.tempDir() + "out"), bytes) << size;
  }
  EXPECT_THROW(options::CopyFileChunked(sandbox.root(), "out"), std::runtime_error) << "a folder";
}

TEST(MemoLines, AddLine) {
  EXPECT_EQ(options::addLine("", "x"), "x");
  EXPECT_EQ(options::addLine("a", "x"), "a\nx");
  EXPECT_EQ(options::addLine("a\n", "x"), "a\nx");
}

}  // namespace
