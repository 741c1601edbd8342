#pragma once
// The bug report and the enhancement request: what happens around the report
// form, from the dump of the current profile to the mail. A report's files
// (the dump, the source copy, the archive, the text kept when the mail
// program fails) live in a folder of its own in the temp folder, so no file
// of anyone else is written or deleted. The form, the mail program, the ZIP
// writer, the clipboard and the clock are reached through small interfaces,
// so the flows run without any of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/prefer.h"
#include "options/qor_prefer.h"

namespace options {

class ReportFolder;

// The makers' addresses, fixed in the build.
inline constexpr std::string_view kBugReportAddress = "quillomate-bugs@morvane.example";
inline constexpr std::string_view kEnhancementAddress = "quillomate-enhancements@morvane.example";

struct MailMessage {
  std::string subject;
  std::string body;
  std::string recipient;
  std::optional<std::string> attachment;  // full path
  // The text as a file, attached first, where it is too long for the mail
  // program to take as the body (which then says where it is).
  std::optional<std::string> textFile = std::nullopt;
};

// What a send gives besides 0 (the mail program took the message) and the
// mail program's own exit status.
inline constexpr int kMailNotFound = -1;      // there is no mail program to start
inline constexpr int kMailNotRun = -2;        // it could not be started, or it died
inline constexpr int kMailStillRunning = -3;  // the wait for it was given up

class MailSender {
 public:
  virtual ~MailSender() = default;
  // 0 on success. keepWaiting is called now and then while the mail
  // program runs; once it says false, the send stops waiting and gives
  // kMailStillRunning.
  virtual int send(const MailMessage& message, const std::function<bool()>& keepWaiting = {}) = 0;
  // Why a send with that result did not go out, in a few words.
  virtual std::string failureReason(int result) const;
  // Whether the mail program can be handed the message's text as its body.
  virtual bool takesBody(const MailMessage&) const { return true; }
};

class ArchiveWriter {
 public:
  virtual ~ArchiveWriter() = default;
  // Writes a new archive at `archivePath` holding the files (stored under
  // their bare names) at the given compression level. Returns how many
  // files were added; std::runtime_error, naming the archive and the
  // reason, when it cannot be made whole.
  virtual int addFiles(const std::string& archivePath, const std::vector<std::string>& files, int level) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const std::string& text) = 0;
};

// The report form as the flows use it.
class ReportView {
 public:
  virtual ~ReportView() = default;
  virtual std::string infoCaption() const = 0;
  virtual void setInfoCaption(const std::string& caption) = 0;
  // Shows the form modally until OK or Cancel (or the close box): true for
  // OK, and then the form stays on screen, as typed, until closeForm.
  virtual bool showModal() = 0;
  // The memo's lines, joined with "\n".
  virtual std::string memoText() const = 0;
  virtual void setMemoText(const std::string& text) = 0;
  virtual bool sendSpecificChecked() const = 0;
  virtual std::string specificName() const = 0;
  // Hides the source-file group and moves the buttons up into its place.
  virtual void hideFileGroup() = 0;
  // While the mail program has the report: the form shows that it waits,
  // with a busy cursor, and can only be closed.
  virtual void beginWait() = 0;
  // Lets the form take input for a moment; false once the user closed it.
  virtual bool keepWaiting() = 0;
  // Takes the form off the screen.
  virtual void closeForm() = 0;
};

struct ReportServices {
  MailSender& mail;
  ArchiveWriter& archive;
  Clipboard& clipboard;
  std::function<std::int32_t()> tickCount;  // milliseconds since the system started, as signed 32 bits
};

// Appends one line to memo text, as a memo adds a line.
std::string addLine(const std::string& text, std::string_view line);

// "qumo" + t mod 10000 (keeping the sign of t) + ".zip".
std::string archiveName(std::int32_t tickCount);

// Why the file cannot be sent with a report ("Cannot open file <path>: No
// such file or directory"); nullopt when it can be read.
std::optional<std::string> sourceFileProblem(const std::string& path);

// The system's tick count, wrapping at 2^32 milliseconds.
std::int32_t systemTickCount();

class ReportSender {
 public:
  // Reads the current profile's name and the mail-integration mode.
  ReportSender(ReportView& view, ReportServices services);

  prefer::TPreferences Preferences;
  qorprefer::TQorPreferences NewPreferences;

  const std::string& tempDirectory() const { return tempDirectory_; }
  const std::string& profileName() const { return profileName_; }
  std::int32_t mode() const { return mode_; }

  void SendBugReport();
  void SendEnhancementRequest();

 private:
  struct Prepared;
  Prepared prepareBugReport();
  void clipboardAndTell(std::string_view address, const std::string& firstMessage);
  int mailAndWait(const MailMessage& message);
  // A text the mail program cannot take as the body goes as a file in the
  // report's folder (made when there is none), and the body says so. Why
  // not, when the file cannot be written.
  std::optional<std::string> textAsFile(MailMessage& message, std::unique_ptr<ReportFolder>& folder);
  // What the queued box adds when the text went as a file.
  static std::string textFileNote(const MailMessage& message);
  // Keeps the text (beside the archive) for the user to send by hand, and
  // says why (`said`) and where; `mayArrive`: the mail program may still
  // bring the message up.
  void keepForHand(std::string said, bool mayArrive, const MailMessage& message, ReportFolder* folder);
  // Why a send with this result did not go out.
  std::string notSent(int result) const;
  // A mail integration this program does not know.
  std::string unknownMode() const;

  ReportView& view_;
  ReportServices services_;
  std::string tempDirectory_;
  std::string profileName_;
  std::int32_t mode_ = 0;
};

}  // namespace options
