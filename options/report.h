#pragma once
// The bug report and the enhancement request: what happens around the report
// form, from the dump of the current profile to the mail. The form, the mail
// program, the ZIP writer, the clipboard and the clock are reached through
// small interfaces, so the flows run without any of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/prefer.h"
#include "options/qor_prefer.h"

namespace options {

// The makers' addresses, fixed in the build.
inline constexpr std::string_view kBugReportAddress = "quillomate-bugs@morvane.example";
inline constexpr std::string_view kEnhancementAddress = "quillomate-enhancements@morvane.example";

struct MailMessage {
  std::string subject;
  std::string body;
  std::string recipient;
  std::optional<std::string> attachment;  // full path
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  // 0 on success.
  virtual int send(const MailMessage& message) = 0;
};

class ArchiveWriter {
 public:
  virtual ~ArchiveWriter() = default;
  // Writes the archive `archiveName` in the temp folder with the files
  // (stored under their bare names) at the given compression level; an
  // existing file of that name is replaced. Returns how many files were
  // added; a failure reports itself and adds nothing.
  virtual int addFiles(std::string_view archiveName, const std::vector<std::string>& files, int level) = 0;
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
  // Shows the form modally: true when it ended with OK.
  virtual bool showModal() = 0;
  // The memo's lines, joined with "\n".
  virtual std::string memoText() const = 0;
  virtual void setMemoText(const std::string& text) = 0;
  virtual bool sendSpecificChecked() const = 0;
  virtual std::string specificName() const = 0;
  // Hides the source-file group and moves the buttons up into its place.
  virtual void hideFileGroup() = 0;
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
  void clipboardAndTell(std::string_view address, const std::string& firstMessage);

  ReportView& view_;
  ReportServices services_;
  std::string tempDirectory_;
  std::string profileName_;
  std::int32_t mode_ = 0;
};

}  // namespace options
