/*
 * Builds a bug report or an enhancement request from what the user typed and hands it on in the
 * way the stored mail integration mode says. A bug report first gathers a registry dump and an
 * optional source file into a folder of its own and packs them into an archive. Mode 0 mails the
 * message, modes 1 and 2 put it on the clipboard, and another value sends nothing. What cannot be
 * mailed goes to keepForHand, which writes the text to a file for the user. A ReportFolder deletes
 * its contents unless keep was called, so keep must come before a path in it is given out.
 */
#include "options/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "options/app.h"
#include "options/profile.h"
#include "options/qor_registry.h"
#include "options/qorcopy.h"
#include "platform/regular_file.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"
#include "settings/store.h"

namespace options {
namespace {

namespace store = settings::store;

constexpr std::string_view kDumpName = "debug.reg";
constexpr std::string_view kTextName = "report.txt";
constexpr std::string_view kCopied = "Text copied to clipboard.  Address to mail to is at end of message.";
constexpr std::string_view kTooLong =
    "The report's text is too long to hand to the mail program, and it could not be written to a file to attach: ";
constexpr std::string_view kHttpNotice =
    "Although text was copied to the clipboard, HTTP Integration not FULLY supported yet.";

// The part of a path after its last folder separator.
std::string fileNamePart(std::string_view path) {
  auto slash = path.find_last_of('/');
  // A path without a separator is returned whole.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Writes a new file, never through a link, readable by its owner only.
void writeNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the open fail when the name exists, so nothing already there is overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Cannot create file " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is taken before the close, which may change errno.
      std::string reason = n < 0 ? std::strerror(errno) : "nothing was written";
      ::close(fd);
      throw std::runtime_error("Error writing file " + path + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // A delayed write error may show up as late as the close, so its result counts too.
  if (::close(fd) != 0) throw std::runtime_error("Error writing file " + path + ": " + std::strerror(errno));
}

void showError(std::string_view text) {
  platform::messageBox(nullptr, text, applicationTitle(), platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

// A report's own folder in the temp folder. What the report made there goes
// with it, unless it is kept for the user.
class ReportFolder {
 public:
  // The directory must end with its separator, as the folder's name is put straight after it.
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards, and
  // the folder is open to its owner alone.
  explicit ReportFolder(const std::string& tempDirectory) {
    std::string pattern = tempDirectory + "quillomate-report-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("Cannot create a folder in " + tempDirectory + ": " + std::strerror(errno));
    path_ = pattern;
  }
  // Errors are ignored, as a recorded file may not have been made or may be gone already. rmdir
  // removes just an empty folder, so a file made without willMake would leave both behind.
  ~ReportFolder() {
    if (kept_) return;
    for (const auto& name : made_) ::unlink(file(name).c_str());
    ::rmdir(path_.c_str());
  }
  // A copy would delete the same files and folder a second time.
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;

  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Recorded before the file is made, so that a half-made one goes too.
  void willMake(std::string_view name) { made_.emplace_back(name); }
  // A file that is not there counts as deleted; another failure throws.
  void remove(std::string_view name) {
    if (::unlink(file(name).c_str()) != 0 && errno != ENOENT)
      throw std::runtime_error("Cannot delete file " + file(name) + ": " + std::strerror(errno));
  }
  // Applies to the whole folder and cannot be taken back, so files added later stay as well.
  void keep() { kept_ = true; }

 private:
  std::string path_;
  std::vector<std::string> made_;
  bool kept_ = false;
};

// The archive lies inside the folder, so dropping this record deletes the archive too unless the
// folder was kept.
struct ReportSender::Prepared {
  std::unique_ptr<ReportFolder> folder;
  std::optional<std::string> archive;  // full path; none when there was nothing to pack
};

std::string MailSender::failureReason(int result) const {
  switch (result) {
    case kMailNotFound: return "there is no mail program";
    case kMailNotRun: return "the mail program could not be run";
    case kMailStillRunning: return "the mail program has not answered";
    default: return "the mail program ended with status " + std::to_string(result);
  }
}

// Starts the line on a fresh row without doubling a break that is there: "a" and "b" give "a\nb",
// and so do "a\n" and "b". The result gets no closing break.
std::string addLine(const std::string& text, std::string_view line) {
  if (text.empty() || text.back() == '\n') return text + std::string(line);
  return text + "\n" + std::string(line);
}

// Takes the last four digits without padding: 123456789 gives "qumo6789.zip" and 120005 gives
// "qumo5.zip". A negative count keeps its sign, so -12345 gives "qumo-2345.zip".
std::string archiveName(std::int32_t tickCount) { return "qumo" + std::to_string(tickCount % 10000) + ".zip"; }

// Milliseconds since boot, time asleep included, cut to 32 bits. The value turns negative after
// about 24.9 days and starts over after about 49.7, so it does not serve to order events.
std::int32_t systemTickCount() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Opens the file just to learn whether that works. CopyFileChunked opens it again and checks for
// itself, as the file may change in between.
std::optional<std::string> sourceFileProblem(const std::string& path) {
  std::string reason;
  int fd = platform::openRegularFile(path, reason);
  if (fd < 0) return "Cannot open file " + path + ": " + reason;
  ::close(fd);
  return std::nullopt;
}

ReportSender::ReportSender(ReportView& view, ReportServices services) : view_(view), services_(std::move(services)) {
  setUpPreferences(Preferences, "Bug Information Window");
  setUpPreferences(NewPreferences, false, "");

  Preferences.SetIniFileName("Morvane");
  tempDirectory_ = platform::tempPath();
  profileName_ = currentProfileName(Preferences);
  // Read once here, so a change of the stored mode does not reach a sender that already exists.
  mode_ = NewPreferences.ReadInteger(store::kOptions, store::ide::kMailIntegration,
                                     static_cast<std::int32_t>(store::ide::kMailIntegrationDefault));
}

// The address line goes into the memo before the memo is copied, so the clipboard text ends with
// it, as the message shown afterwards says.
void ReportSender::clipboardAndTell(std::string_view address, const std::string& firstMessage) {
  view_.setMemoText(addLine(view_.memoText(), "Address this message to:" + std::string(address)));
  services_.clipboard.setText(view_.memoText());
  showMessage(firstMessage);
}

// The form stays open during the send because the callback asks the view whether to go on. It is
// closed before the result is returned, so messages about the outcome come after it is gone.
int ReportSender::mailAndWait(const MailMessage& message) {
  view_.beginWait();
  int result = services_.mail.send(message, [this] { return view_.keepWaiting(); });
  view_.closeForm();
  return result;
}

// Meant for results other than 0, which both senders take as success. A positive result is the
// mail program's own exit status.
std::string ReportSender::notSent(int result) const {
  // A status of its own means it ran and refused; otherwise it never ran.
  return result == kMailStillRunning
             ? "The mail program has not answered yet, so the report may not have reached it."
         : result > 0 ? "The report did not reach the mail program: " + services_.mail.failureReason(result) + "."
                      : "The mail program could not be started: " + services_.mail.failureReason(result) + ".";
}

std::string ReportSender::unknownMode() const {
  return "The report was not sent: the mail integration stored in the settings (Options\\" +
         std::string(store::ide::kMailIntegration) + " = " + std::to_string(mode_) +
         ") is none that this program knows. Choose one on the options dialog's IDE Options page.";
}

// The last resort when nothing was mailed, or perhaps nothing: writes the message to a file and
// tells the user where it is. With mayArrive the user is asked to mail it only if the message does
// not come up. A null folder makes it create one of its own.
void ReportSender::keepForHand(std::string said, bool mayArrive, const MailMessage& message, ReportFolder* folder) {
  try {
    // A text that went as a file is kept there already.
    std::string kept = message.textFile.value_or("");
    if (kept.empty()) {
      // Recipient, subject and attachment are written above the body, so that the file alone is
      // enough to mail the report by hand.
      std::string text = "To: " + message.recipient + "\nSubject: " + message.subject + "\n";
      if (message.attachment) text += "Attach: " + *message.attachment + "\n";
      text += "\n" + message.body;
      if (!text.ends_with('\n')) text += '\n';
      std::unique_ptr<ReportFolder> own;
      if (!folder) folder = (own = std::make_unique<ReportFolder>(tempDirectory_)).get();
      folder->willMake(kTextName);
      writeNewFile(folder->file(kTextName), text);
      // Must come before own goes out of scope at the end of this block, or its destructor would
      // delete the text just written.
      folder->keep();
      kept = folder->file(kTextName);
    }
    said += mayArrive ? "\nIf it does not bring the message up, please mail the report by hand to "
                                        : "\nPlease mail the report by hand to ";
    said += message.recipient + "; it is kept here:\n" + kept + " (the text)";
    if (message.attachment) said += "\n" + *message.attachment + " (the archive to attach)";
  } catch (const std::exception& e) {
    // A failure to write the file is added to the first message, so the user still learns what
    // went wrong and where the archive is.
    said += "\nThe report's text could not be kept: " + std::string(e.what());
    if (message.attachment) said += "\nIts archive is " + *message.attachment + ".";
  }
  showError(said);
}

// Moves a body the mail program cannot take into a file. Nullopt means the message can be sent,
// whether or not a file was needed; otherwise the reason comes back. The message is changed after
// the file is written, so on failure it still holds the full text for keepForHand.
std::optional<std::string> ReportSender::textAsFile(MailMessage& message, std::unique_ptr<ReportFolder>& folder) {
  if (services_.mail.takesBody(message)) return std::nullopt;
  try {
    if (!folder) folder = std::make_unique<ReportFolder>(tempDirectory_);
    folder->willMake(kTextName);
    writeNewFile(folder->file(kTextName), message.body);
  } catch (const std::exception& e) {
    return e.what();
  }
  // The mail program may read it after it has taken the message.
  folder->keep();
  message.textFile = folder->file(kTextName);
  message.body = "The text of this report is too long for the body of a message; it is in the attached file " +
                 std::string(kTextName) + ".";
  return std::nullopt;
}

std::string ReportSender::textFileNote(const MailMessage& message) {
  if (!message.textFile) return {};
  return "\nIts text is too long for the body of a message and goes with it as the file " + *message.textFile + ".";
}

// Throws when a step fails. The folder is then destroyed with what was made so far, and the next
// attempt starts in a new one.
ReportSender::Prepared ReportSender::prepareBugReport() {
  Prepared report;
  report.folder = std::make_unique<ReportFolder>(tempDirectory_);
  ReportFolder& folder = *report.folder;

  // A profile that was never saved has no key and so no dump: the report
  // goes on without it.
  std::string keyPath = Preferences.GetKeyPath() + "\\Settings\\" + profileName_;
  std::vector<std::string> names;
  if (auto dump = RegistryKeyText(NewPreferences.Registry(), keyPath)) {
    folder.willMake(kDumpName);
    writeNewFile(folder.file(kDumpName), *dump);
    names.emplace_back(kDumpName);
  }
  std::int32_t t = services_.tickCount();

  std::string source = view_.specificName();
  if (view_.sendSpecificChecked() && !source.empty()) {
    std::string name = fileNamePart(source);
    // Checked before the name is recorded and the copy begun, so that a bad path is reported as
    // such.
    if (auto problem = sourceFileProblem(source)) throw std::runtime_error(*problem);
    folder.willMake(name);
    CopyFileChunked(source, folder.file(name));
    names.push_back(name);
  }
  // Nothing to pack: no archive is made, attached or named.
  if (names.empty()) return report;

  std::string archive = archiveName(t);
  std::vector<std::string> files;
  for (const auto& name : names) files.push_back(folder.file(name));
  folder.willMake(archive);
  // Returns how many files went in; fewer than asked for is a failure, reported for example as "1
  // of 2 files went in".
  int added = services_.archive.addFiles(folder.file(archive), files, 9);
  if (added != static_cast<int>(files.size()))
    throw std::runtime_error("Unable to write the archive " + folder.file(archive) + ": " + std::to_string(added) +
                             " of " + std::to_string(files.size()) + " files went in");
  // The archive holds them now.
  for (const auto& name : names) folder.remove(name);
  report.archive = folder.file(archive);
  return report;
}

void ReportSender::SendBugReport() {
  view_.setInfoCaption(view_.infoCaption() + "bug/undesired behaviour:");
  // The file named on the command line is checked before the user writes a
  // word, so that a wrong path can be mended on the form.
  if (view_.sendSpecificChecked() && !view_.specificName().empty())
    if (auto problem = sourceFileProblem(view_.specificName())) showError(*problem);

  // A report that cannot be made is said, and the form comes back with
  // everything as typed.
  Prepared report;
  // Repeats until a report is made or the user cancels. A failed attempt leaves report unassigned,
  // so nothing from it is carried into the next.
  for (;;) {
    if (!view_.showModal()) return;
    try {
      report = prepareBugReport();
      break;
    } catch (const std::exception& e) {
      showError(e.what());
    }
  }
  // An archive stays for the mail program or the user to pick up; an empty
  // folder goes.
  if (report.archive) report.folder->keep();

  std::string copied = std::string(kCopied);
  if (report.archive) copied += "\nAttach the following file to your message:\n" + *report.archive;
  switch (mode_) {
    case 0: {
      MailMessage message{"Quillomate Bug", view_.memoText(), std::string(kBugReportAddress), report.archive};
      if (auto problem = textAsFile(message, report.folder)) {
        view_.closeForm();
        // The report's own folder is passed on, so that the text lands beside the archive.
        keepForHand(std::string(kTooLong) + *problem + ".", false, message, report.folder.get());
        break;
      }
      int result = mailAndWait(message);
      if (result != 0) keepForHand(notSent(result), result == kMailStillRunning, message, report.folder.get());
      else if (report.archive)
        showMessage("Quillomate Bug queued with attachment - " + *report.archive + textFileNote(message));
      else showMessage("Quillomate Bug queued." + textFileNote(message));
      break;
    }
    case 1:
      view_.closeForm();
      clipboardAndTell(kBugReportAddress, copied);
      showMessage(kHttpNotice);
      break;
    case 2:
      view_.closeForm();
      clipboardAndTell(kBugReportAddress, copied);
      showMessage("Option of No Integration not supported yet.");
      break;
    default:
      // The mode is unknown, so nothing is sent; the text and the archive are kept and the user is
      // told which setting to mend.
      view_.closeForm();
      keepForHand(unknownMode(), false,
                  MailMessage{"Quillomate Bug", view_.memoText(), std::string(kBugReportAddress), report.archive},
                  report.folder.get());
      break;
  }
}

void ReportSender::SendEnhancementRequest() {
  view_.setInfoCaption(view_.infoCaption() + "enhancement/feature you would like to see:");
  view_.hideFileGroup();
  if (!view_.showModal()) return;
  // The line starts with a break of its own, so one blank row parts it from the user's text: "Hi"
  // becomes "Hi\n\nE-Mail Message...".
  view_.setMemoText(
      addLine(view_.memoText(), "\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0"));
  switch (mode_) {
    case 0: {
      MailMessage message{"Quillomate Enhancement", view_.memoText(), std::string(kEnhancementAddress), {}};
      // Stays null unless textAsFile needs a file, so a short request makes no folder. On a failed
      // send keepForHand then gets null and creates its own.
      std::unique_ptr<ReportFolder> folder;
      if (auto problem = textAsFile(message, folder)) {
        view_.closeForm();
        keepForHand(std::string(kTooLong) + *problem + ".", false, message, folder.get());
        break;
      }
      int result = mailAndWait(message);
      if (result == 0) showMessage("Enhancement Request Queued Through MAPI." + textFileNote(message));
      else keepForHand(notSent(result), result == kMailStillRunning, message, folder.get());
      break;
    }
    case 1:
      view_.closeForm();
      clipboardAndTell(kEnhancementAddress, std::string(kCopied));
      showMessage(kHttpNotice);
      break;
    case 2:
      view_.closeForm();
      clipboardAndTell(kEnhancementAddress, std::string(kCopied));
      break;
    default:
      view_.closeForm();
      keepForHand(unknownMode(), false,
                  MailMessage{"Quillomate Enhancement", view_.memoText(), std::string(kEnhancementAddress), {}},
                  nullptr);
      break;
  }
}

}  // namespace options
