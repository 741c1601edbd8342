#pragma once
// Mail through the desktop's mail program: xdg-email, started with an
// argument list (never a shell), without waiting for it.

#include <functional>
#include <string>
#include <vector>

#include "options/report.h"

namespace options {

// The argument list handed to xdg-email for a message.
std::vector<std::string> xdgEmailArguments(const MailMessage& message);

class XdgEmailSender : public MailSender {
 public:
  // start: how a program is started; platform::process::start by default.
  using Starter = std::function<bool(const std::string& path, const std::vector<std::string>& args)>;
  explicit XdgEmailSender(Starter start = {});
  // 0 when the mail program was started.
  int send(const MailMessage& message) override;

 private:
  Starter start_;
};

// The first "name" in the folders of PATH that is an executable file; empty
// when there is none. Relative folders are passed over.
std::string findProgram(const std::string& name);

}  // namespace options
