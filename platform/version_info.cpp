/*
 * Keeps a table, for the life of the process, of the version blocks declared for program files,
 * and answers lookups from it. Block names are lowered both when stored and when looked up; file
 * names must match exactly.
 */
#include "platform/version_info.h"

#include <unistd.h>

#include <cctype>
#include <mutex>
#include <vector>

namespace platform::version_info {
namespace {

// Guards gResources; declare(), has() and query() hold it throughout.
std::mutex gMutex;
std::map<std::string, Blocks> gResources;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string programPath() {
  std::vector<char> buf(4096);
  // readlink() cuts a long path silently, so a completely filled buffer counts as failure and
  // gives an empty string.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  return n > 0 && static_cast<std::size_t>(n) < buf.size() ? std::string(buf.data(), n) : std::string();
}

void declare(std::string_view file, const Blocks& blocks) {
  std::lock_guard lock(gMutex);
  if (blocks.empty()) {
    gResources.erase(std::string(file));
    return;
  }
  Blocks& resource = gResources[std::string(file)];
  // A new declaration replaces the old blocks instead of adding to them.
  resource.clear();
  for (const auto& [name, bytes] : blocks) resource[lower(name)] = bytes;
}

bool has(std::string_view file) {
  std::lock_guard lock(gMutex);
  return gResources.count(std::string(file)) != 0;
}

std::optional<std::string> query(std::string_view file, std::string_view block) {
  std::lock_guard lock(gMutex);
  auto resource = gResources.find(std::string(file));
  if (resource == gResources.end()) return std::nullopt;
  auto value = resource->second.find(lower(block));
  if (value == resource->second.end()) return std::nullopt;
  return value->second;
}

// Low byte first: 0x0409 and 0x04E4 give the bytes 09 04 E4 04. Bits above the low 16 are dropped.
std::string translation(unsigned language, unsigned codePage) {
  return {static_cast<char>(language & 0xFF), static_cast<char>((language >> 8) & 0xFF),
          static_cast<char>(codePage & 0xFF), static_cast<char>((codePage >> 8) & 0xFF)};
}

}  // namespace platform::version_info
