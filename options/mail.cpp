#include "options/mail.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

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

int XdgEmailSender::send(const MailMessage& message, const std::function<bool()>& keepWaiting) {
  std::string program = findProgram("xdg-email");
  if (program.empty()) return kMailNotFound;
  int status = runProgram(program, xdgEmailArguments(message), {std::nullopt, false, keepWaiting});
  if (status == kStillRunning) return kMailStillRunning;
  return status < 0 ? kMailNotRun : status;
}

std::string XdgEmailSender::failureReason(int result) const {
  std::string ended = "xdg-email ended with status " + std::to_string(result);
  switch (result) {
    case kMailNotFound: return "xdg-email was not found (it comes with xdg-utils)";
    case kMailNotRun: return "xdg-email could not be run, or it did not end normally";
    case 1: return ended + ": an error in its command line";
    case 2: return ended + ": one of the files passed to it does not exist";
    case 3: return ended + ": a tool it needs was not found";
    case 4: return ended + ": the mail program failed";
    case 5: return ended + ": no permission to read one of the files passed to it";
    default: return MailSender::failureReason(result);
  }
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
