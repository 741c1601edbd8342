#include "options/mail.h"

#include <unistd.h>

#include <cstdlib>

#include "options/run_program.h"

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

XdgEmailSender::XdgEmailSender(Runner run, std::function<void()> whileWaiting) : run_(std::move(run)) {
  if (!run_)
    run_ = [whileWaiting = std::move(whileWaiting)](const std::string& path, const std::vector<std::string>& args) {
      return runProgram(path, args, {std::nullopt, false, whileWaiting});
    };
}

int XdgEmailSender::send(const MailMessage& message) {
  std::string program = findProgram("xdg-email");
  if (program.empty()) return 1;
  int status = run_(program, xdgEmailArguments(message));
  return status < 0 ? 1 : status;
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
