/*
 * Hands a mail message to xdg-email, found through PATH, and puts its result into words. The
 * argument list and the length estimate walk the same fields of the message, so a field added to
 * one belongs in the other. send does not check the length itself: a caller asks takesBody first.
 */
#include "options/mail.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "options/run_program.h"

namespace options {

namespace {

// The length of a text as xdg-email's url_encode writes it: letters, digits
// and "@.-\\/" as they are, a line break as "%0D%0A", any other byte as
// "%XX"; line breaks at the end are dropped.
std::size_t encodedLength(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  std::size_t length = 0;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("@.-\\/").find(c) != std::string_view::npos;
    // Counted by byte: "a b\nc" gives 1 + 3 + 1 + 6 + 1 = 12, and a two-byte UTF-8 letter gives 6.
    length += plain ? 1 : c == '\n' ? 6 : 3;
  }
  return length;
}

}  // namespace

std::vector<std::string> xdgEmailArguments(const MailMessage& m) {
  std::vector<std::string> args = {"--utf8", "--subject", m.subject};
  // xdg-email refuses an empty body.
  if (!m.body.empty()) {
    args.push_back("--body");
    args.push_back(m.body);
  }
  // Either file may be unset; with both, the text file comes first, each after its own --attach.
  for (const auto& file : {m.textFile, m.attachment})
    if (file) {
      args.push_back("--attach");
      args.push_back(*file);
    }
  args.push_back(m.recipient);
  return args;
}

std::size_t xdgEmailUriLength(const MailMessage& m) {
  // "mailto:<recipient>?subject=<subject>&body=<body>&attach=<file>..."
  std::size_t length = 7 + encodedLength(m.recipient) + 9 + encodedLength(m.subject);
  if (!m.body.empty()) length += 6 + encodedLength(m.body);
  for (const auto& file : {m.textFile, m.attachment})
    if (file) length += 8 + encodedLength(*file);
  return length;
}

bool XdgEmailSender::takesBody(const MailMessage& message) const {
  // Keeps a margin of 1024 bytes below the limit.
  return xdgEmailUriLength(message) + 1024 < kLongestArgument;
}

int XdgEmailSender::send(const MailMessage& message, const std::function<bool()>& keepWaiting) {
  std::string program = findProgram("xdg-email");
  if (program.empty()) return kMailNotFound;
  int status = runProgram(program, xdgEmailArguments(message), {std::nullopt, false, keepWaiting});
  if (status == kStillRunning) return kMailStillRunning;
  // A status of zero or more is passed on unchanged, for failureReason to explain.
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
    // Empty and relative entries are skipped, so the current folder never decides which program
    // runs: "/a::b:/c" tries only /a and /c.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = folder + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // After the last entry this is one past the size, which ends the loop.
    start = end + 1;
  }
  return {};
}

}  // namespace options
