#include "options/mail.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"

namespace options {

std::vector<std::string> xdgEmailArguments(const MailMessage& m) {
  std::vector<std::string> args = {"--utf8", "--subject", m.subject, "--body", m.body};
  if (m.attachment) {
    args.push_back("--attach");
    args.push_back(*m.attachment);
  }
  args.push_back(m.recipient);
  return args;
}

XdgEmailSender::XdgEmailSender(Starter start) : start_(std::move(start)) {
  if (!start_) start_ = platform::process::start;
}

int XdgEmailSender::send(const MailMessage& message) {
  std::string program = findProgram("xdg-email");
  if (program.empty()) return 1;
  return start_(program, xdgEmailArguments(message)) ? 0 : 1;
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = folder + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace options
