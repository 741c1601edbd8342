/*
 * Stores preferences as text without a cache: a read parses the whole file anew, and a change
 * loads it, edits the sections in memory and writes them all back. The path, set once at
 * construction, is the only state kept between calls. Integer and boolean access converts to or
 * from text and goes through the string methods. Loading keeps just sections and their items, so a
 * rewrite carries over neither comment lines nor the original spacing.
 */
#include "options/ini_file.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/regular_file.h"
#include "platform/registry.h"
#include "settings/encoding.h"

namespace prefer {
namespace {

// Views need not end in a NUL, so equal sizes are checked first and then bound the comparison.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Returns a view into the caller's text, which must outlive it. A carriage return is cut at the
// end only, for files with CRLF lines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

IniFile::IniFile(std::string fileName) {
  std::filesystem::path p(fileName);
  if (!p.has_parent_path()) {
    // Without a folder for the settings there is no file: nothing is read
    // or written, least of all in the working folder.
    std::string db = platform::registry::databasePath();
    if (db.empty()) return;
    // With a database at /home/u/cfg/reg.db, "a.ini" becomes /home/u/cfg/a.ini; "./a.ini" has a
    // folder and stays as given.
    p = std::filesystem::path(db).parent_path() / p;
  }
  path_ = p.string();
}

std::vector<IniFile::Section> IniFile::load() const {
  std::vector<Section> sections;
  // No file yet is an empty one; a file that cannot be read is said.
  std::string reason;
  int fd = platform::openRegularFile(path_, reason);
  if (fd < 0 && errno == ENOENT) return sections;
  if (fd < 0) throw std::runtime_error("Cannot open file " + path_ + ": " + reason);
  std::string text;
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  // Taken before close, which may change errno.
  int error = n < 0 ? errno : 0;
  ::close(fd);
  // A partial text must not pass as the whole file, since the write methods would save it back
  // without the rest.
  if (error != 0) throw std::runtime_error("Error reading file " + path_ + ": " + std::strerror(error));
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l.front() == ';') continue;
    // A lone "[" fails the second test, so the size is at least 2 and the subtraction cannot wrap.
    if (l.front() == '[' && l.back() == ']') {
      sections.push_back({std::string(l.substr(1, l.size() - 2)), {}});
    } else if (auto eq = l.find('='); eq != std::string_view::npos && !sections.empty()) {
      // The first "=" splits the line: "a = b=c" gives item "a" with value "b=c".
      sections.back().items.emplace_back(std::string(trim(l.substr(0, eq))), std::string(trim(l.substr(eq + 1))));
    }
  }
  return sections;
}

void IniFile::save(const std::vector<Section>& sections) const {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  // Written beside the target so that the rename stays on one filesystem and replaces the old file
  // in one step.
  std::string temp = path_ + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& s : sections) {
      out << '[' << s.name << "]\n";
      for (const auto& [k, v] : s.items) out << k << '=' << v << '\n';
      out << '\n';
    }
    if (!out) return;
  }
  std::filesystem::rename(temp, path_, ec);
}

std::string IniFile::ReadString(std::string_view section, std::string_view ident, std::string_view fallback) {
  for (const auto& s : load())
    if (sameName(s.name, section))
      for (const auto& [k, v] : s.items)
        if (sameName(k, ident)) return v;
  return std::string(fallback);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) {
  // Outside the try, so a file that cannot be read still throws instead of giving the fallback.
  std::string text = ReadString(section, ident, "");
  try {
    return settings::textToInteger(text);
  } catch (const settings::ConversionError&) {
    return fallback;
  }
}

bool IniFile::ReadBool(std::string_view section, std::string_view ident, bool fallback) {
  return ReadInteger(section, ident, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  auto sections = load();
  Section* target = nullptr;
  for (auto& s : sections)
    if (sameName(s.name, section)) target = &s;
  // Growing the vector may move its sections, so the pointer comes from the new element itself.
  if (!target) target = &sections.emplace_back(Section{std::string(section), {}});
  bool found = false;
  for (auto& [k, v] : target->items)
    if (sameName(k, ident)) {
      // The item keeps its stored spelling; only the value changes.
      v = value;
      found = true;
    }
  if (!found) target->items.emplace_back(std::string(ident), std::string(value));
  save(sections);
}

void IniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  WriteString(section, ident, settings::integerToText(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, settings::boolToText(value));
}

void IniFile::ReadSection(std::string_view section, std::vector<std::string>& strings) {
  strings.clear();
  for (const auto& s : load())
    if (sameName(s.name, section))
      for (const auto& item : s.items) strings.push_back(item.first);
}

void IniFile::EraseSection(std::string_view section) {
  auto sections = load();
  // Removes every section of that name, and the file is rewritten even when none matched.
  std::erase_if(sections, [&](const Section& s) { return sameName(s.name, section); });
  save(sections);
}

}  // namespace prefer
