#pragma once
// Mail through the desktop's mail program: xdg-email, started with an
// argument list (never a shell). The send counts only once xdg-email has
// exited with status 0, that is, once the mail program has the message.

#include <string>
#include <vector>

#include "options/report.h"

namespace options {

// The argument list handed to xdg-email for a message.
std::vector<std::string> xdgEmailArguments(const MailMessage& message);

class XdgEmailSender : public MailSender {
 public:
  // 0 when xdg-email took the message; otherwise its exit status,
  // kMailNotFound when there is no xdg-email, kMailNotRun when it could not
  // be run or was killed, kMailStillRunning when keepWaiting gave up on it
  // (it runs on, unwatched).
  int send(const MailMessage& message, const std::function<bool()>& keepWaiting = {}) override;
  // xdg-email's exit statuses in words.
  std::string failureReason(int result) const override;
};

// The first "name" in the folders of PATH that is an executable file; empty
// when there is none. Relative folders are passed over.
std::string findProgram(const std::string& name);

}  // namespace options
