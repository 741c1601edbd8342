#pragma once
// Mail through the desktop's mail program: xdg-email, started with an
// argument list (never a shell). The send counts only once xdg-email has
// exited with status 0, that is, once the mail program has the message.

#include <functional>
#include <string>
#include <vector>

#include "options/report.h"

namespace options {

// The argument list handed to xdg-email for a message.
std::vector<std::string> xdgEmailArguments(const MailMessage& message);

class XdgEmailSender : public MailSender {
 public:
  // run: runs a program to its end and gives its exit status (-1 when it
  // could not be run); runProgram by default. whileWaiting: called now and
  // then while xdg-email runs.
  using Runner = std::function<int(const std::string& path, const std::vector<std::string>& args)>;
  explicit XdgEmailSender(Runner run = {}, std::function<void()> whileWaiting = {});
  // 0 when xdg-email took the message; otherwise its exit status, or 1 when
  // there is no xdg-email or it could not be run.
  int send(const MailMessage& message) override;

 private:
  Runner run_;
};

// The first "name" in the folders of PATH that is an executable file; empty
// when there is none. Relative folders are passed over.
std::string findProgram(const std::string& name);

}  // namespace options
