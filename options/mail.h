#pragma once
// Mail through the desktop's mail program: xdg-email, started with an
// argument list (never a shell). The send counts only once xdg-email has
// exited with status 0, that is, once the mail program has the message.

#include <cstddef>
#include <string>
#include <vector>

#include "options/report.h"

namespace options {

// The argument list handed to xdg-email for a message.
std::vector<std::string> xdgEmailArguments(const MailMessage& message);

// The length of the mailto URI that xdg-email makes of a message (each text
// percent-encoded, a line break as "%0D%0A") and hands to the mail program
// as one argument.
std::size_t xdgEmailUriLength(const MailMessage& message);

// The longest argument Linux passes to a program, its terminating zero
// included (MAX_ARG_STRLEN; more on systems with pages over 4 KiB).
inline constexpr std::size_t kLongestArgument = 128 * 1024;

class XdgEmailSender : public MailSender {
 public:
  // 0 when xdg-email took the message; otherwise its exit status,
  // kMailNotFound when there is no xdg-email, kMailNotRun when it could not
  // be run or was killed, kMailStillRunning when keepWaiting gave up on it
  // (it runs on, unwatched).
  int send(const MailMessage& message, const std::function<bool()>& keepWaiting = {}) override;
  // xdg-email's exit statuses in words.
  std::string failureReason(int result) const override;
  // Whether the URI xdg-email makes of the message fits in one argument,
  // with room to spare for the mail program's own form of it.
  bool takesBody(const MailMessage& message) const override;
};

// The first "name" in the folders of PATH that is an executable file; empty
// when there is none. Relative folders are passed over.
std::string findProgram(const std::string& name);

}  // namespace options
