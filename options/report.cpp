#include "options/report.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "options/app.h"
#include "options/profile.h"
#include "options/qor_registry.h"
#include "options/qorcopy.h"
#include "platform/temp_folder.h"
#include "settings/store.h"

namespace options {
namespace {

namespace store = settings::store;

constexpr std::string_view kDumpName = "debug.reg";
constexpr std::string_view kCopied = "Text copied to clipboard.  Address to mail to is at end of message.";
constexpr std::string_view kHttpNotice =
    "Although text was copied to the clipboard, HTTP Integration not FULLY supported yet.";

void deleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0)
    throw std::runtime_error("Cannot delete file " + path + ": " + std::strerror(errno));
}

void removeStale(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error("Cannot delete file " + path + ": " + std::strerror(errno));
}

// The part of a path after its last folder separator.
std::string fileNamePart(std::string_view path) {
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string addLine(const std::string& text, std::string_view line) {
  if (text.empty() || text.back() == '\n') return text + std::string(line);
  return text + "\n" + std::string(line);
}

std::string archiveName(std::int32_t tickCount) { return "qumo" + std::to_string(tickCount % 10000) + ".zip"; }

std::int32_t systemTickCount() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

ReportSender::ReportSender(ReportView& view, ReportServices services) : view_(view), services_(std::move(services)) {
  setUpPreferences(Preferences, "Bug Information Window");
  setUpPreferences(NewPreferences, false, "");

  Preferences.SetIniFileName("Morvane");
  tempDirectory_ = platform::tempPath();
  profileName_ = currentProfileName(Preferences);
  mode_ = NewPreferences.ReadInteger(store::kOptions, store::ide::kMailIntegration,
                                     static_cast<std::int32_t>(store::ide::kMailIntegrationDefault));
}

void ReportSender::clipboardAndTell(std::string_view address, const std::string& firstMessage) {
  view_.setMemoText(addLine(view_.memoText(), "Address this message to:" + std::string(address)));
  services_.clipboard.setText(view_.memoText());
  showMessage(firstMessage);
}

void ReportSender::SendBugReport() {
  view_.setInfoCaption(view_.infoCaption() + "bug/undesired behaviour:");
  if (!view_.showModal()) return;

  std::string keyPath = Preferences.GetKeyPath() + "\\Settings\\" + profileName_;
  // A profile that was never saved has no key and so no dump: the report
  // goes on without it.
  bool dumped = ExportRegistryKey(NewPreferences.Registry(), keyPath, kDumpName);
  std::int32_t t = services_.tickCount();

  // Our own files in archive order, and whether each is ours to delete.
  std::vector<std::string> files;
  std::vector<bool> ours;
  if (dumped) {
    files.push_back(tempDirectory_ + std::string(kDumpName));
    ours.push_back(true);
  }
  std::string source = view_.specificName();
  if (view_.sendSpecificChecked() && !source.empty()) {
    std::string name = fileNamePart(source);
    // A source that already is that file in the temp folder is archived as
    // it stands and left where it is.
    bool copy = !isTempFile(source, name);
    if (copy) CopyFileChunked(source, name);
    files.push_back(tempDirectory_ + name);
    ours.push_back(copy);
  }

  std::string archive = archiveName(t);
  std::string archivePath = tempDirectory_ + archive;
  // The name repeats every ten seconds: an archive an earlier report left
  // under it must not go out with this one.
  removeStale(archivePath);
  int added = services_.archive.addFiles(archive, files, 9);
  for (std::size_t i = 0; i < files.size() && static_cast<int>(i) < added; ++i)
    if (ours[i]) deleteFile(files[i]);

  std::string copied = std::string(kCopied) + "\nAttach the following file to your message:\n" + archivePath;
  switch (mode_) {
    case 0:
      if (services_.mail.send({"Quillomate Bug", view_.memoText(), std::string(kBugReportAddress), archivePath}) == 0)
        showMessage("Quillomate Bug queued with attachment - " + archivePath);
      break;
    case 1:
      clipboardAndTell(kBugReportAddress, copied);
      showMessage(kHttpNotice);
      break;
    case 2:
      clipboardAndTell(kBugReportAddress, copied);
      showMessage("Option of No Integration not supported yet.");
      break;
    default:
      break;
  }
}

void ReportSender::SendEnhancementRequest() {
  view_.setInfoCaption(view_.infoCaption() + "enhancement/feature you would like to see:");
  view_.hideFileGroup();
  if (!view_.showModal()) return;
  view_.setMemoText(
      addLine(view_.memoText(), "\nE-Mail Message Automatically Generated With Quillomate Options Interface 1.0"));
  switch (mode_) {
    case 0:
      if (services_.mail.send({"Quillomate Enhancement", view_.memoText(), std::string(kEnhancementAddress), {}}) == 0)
        showMessage("Enhancement Request Queued Through MAPI.");
      break;
    case 1:
      clipboardAndTell(kEnhancementAddress, std::string(kCopied));
      showMessage(kHttpNotice);
      break;
    case 2:
      clipboardAndTell(kEnhancementAddress, std::string(kCopied));
      break;
    default:
      break;
  }
}

}  // namespace options
