/*
 * Reads tables of option profiles, checks them against the settings option table, draws random
 * ones and writes profiles back as a table. AllowedList is the common ground: the check takes
 * ranges and defaults from it, the random draw takes ranges and the offered flag, and the written
 * table takes its row order. A profile holds just the values it sets, so a "." cell and a missing
 * path mean the same.
 */
#include "engine/fuzz/profiles.h"

#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "settings/option_table.h"

namespace fuzzcheck {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Gives one cell more than the line has bars, empty ones included: "a | . |" yields "a", "." and
// "". ReadTable can therefore tell a malformed row by its count alone.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (;;) {
    std::size_t bar = line.find('|', from);
    cells.push_back(Trim(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
    if (bar == std::string::npos) return cells;
    from = bar + 1;
  }
}

struct Allowed {
  settings::Kind kind;
  int def;
  int low, high;  // low > high: any number
  bool offered;   // the options dialog shows a control for it
};

// Every path the engine reads, in the option table's order, with its
// default and the values it may take.
std::vector<std::pair<std::string, Allowed>> AllowedList() {
  using settings::OptionTable;
  std::vector<std::pair<std::string, Allowed>> allowed;
  // Positions in a list count from 0, so a list of three texts allows 0 to 2. The fallback is the
  // highest position when there are no texts.
  auto listRange = [](settings::ValueList list, int fallback) {
    auto n = static_cast<int>(OptionTable::listTexts(list, "X").size());
    return n ? n - 1 : fallback;
  };
  for (const auto& o : OptionTable::options()) {
    // An option skipped here is unknown to CheckProfiles, which then reports its path as a fault.
    if (!o.engineReads || o.kind == settings::Kind::LineList) continue;
    // The range starts as 1 to 0, the mark for any number; an Integer without bounds keeps it.
    Allowed a{o.kind, o.engineDefault, 1, 0, !o.hidden};
    if (o.kind == settings::Kind::Boolean) a.low = 0, a.high = 1;
    if (o.kind == settings::Kind::ListChoice) a.low = 0, a.high = listRange(o.list, 0);
    if (o.kind == settings::Kind::Integer && o.range.bounded()) a.low = o.range.low, a.high = o.range.high;
    allowed.emplace_back(std::string(o.path), a);
  }
  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m) {
      auto member = static_cast<settings::GroupMember>(m);
      Allowed a{OptionTable::memberKind(member), OptionTable::memberDefault(member), settings::kMemberSpinRange.low,
                settings::kMemberSpinRange.high, g.members[m].inDialog};
      // A list the dialog does not show still holds a position in a list of three.
      if (a.kind == settings::Kind::ListChoice) a.low = 0, a.high = listRange(g.members[m].list, 2);
      allowed.emplace_back(OptionTable::memberPath(g.id, member), a);
    }
  return allowed;
}

std::map<std::string, Allowed> AllowedValues() {
  auto list = AllowedList();
  return std::map<std::string, Allowed>(list.begin(), list.end());
}

std::vector<Profile> ReadTable(const std::string& path, std::vector<Profile> profiles) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  // The index of this table's first column. Cell i of a row belongs to profile first + i - 1, so a
  // second table's values don't land in the columns of the first.
  const std::size_t first = profiles.size();
  std::string line;
  int number = 0;
  bool header = true;
  while (std::getline(in, line)) {
    ++number;
    // The test for an empty line must come first, as line[0] needs a character to look at. A
    // comment has its "#" in the first column.
    if (Trim(line).empty() || line[0] == '#') continue;
    auto cells = Cells(line);
    if (header) {
      // The first cell of the header is only a label for the path column and is not checked.
      for (std::size_t i = 1; i < cells.size(); ++i) profiles.push_back({cells[i], {}});
      header = false;
      continue;
    }
    if (cells.size() != profiles.size() - first + 1)
      throw std::runtime_error(path + ":" + std::to_string(number) + ": expected " +
                               std::to_string(profiles.size() - first + 1) + " cells");
    // An empty cell is not the same as ".": it is stored as an empty value, which CheckProfiles
    // reports.
    for (std::size_t i = 1; i < cells.size(); ++i)
      if (cells[i] != ".") profiles[first + i - 1].values.emplace_back(cells[0], cells[i]);
  }
  return profiles;
}

}  // namespace

std::vector<Profile> ReadProfiles(const std::string& paths) {
  std::vector<Profile> profiles{{"defaults", {}}};
  for (std::size_t from = 0; from <= paths.size();) {
    // The min turns "not found" into the size, so the last path is cut like the others. Empty
    // pieces between colons are skipped.
    std::size_t colon = std::min(paths.find(':', from), paths.size());
    if (colon > from) profiles = ReadTable(paths.substr(from, colon - from), std::move(profiles));
    from = colon + 1;
  }
  // Checked once all tables are joined, and with the built-in profile among them, so a column
  // named "defaults" is refused too.
  std::set<std::string> names;
  for (const auto& p : profiles)
    if (!names.insert(p.name).second) throw std::runtime_error("two profiles are named " + p.name);
  return profiles;
}

std::vector<std::string> CheckProfiles(const std::vector<Profile>& profiles, bool everyOption) {
  std::vector<std::string> faults;
  auto allowed = AllowedValues();
  std::set<std::string> moved;
  for (const auto& p : profiles)
    for (const auto& [path, text] : p.values) {
      auto it = allowed.find(path);
      if (it == allowed.end()) {
        faults.push_back(p.name + ": " + path + " is no option the engine reads");
        continue;
      }
      // Stays 0 when stoi throws, be it for a text without digits or for a number too large for
      // int. For "12x" it becomes 2, which differs from the size of 3, so trailing characters are
      // a fault as well.
      std::size_t used = 0;
      int value = 0;
      try {
        value = std::stoi(text, &used);
      } catch (const std::exception&) {
      }
      const Allowed& a = it->second;
      if (used == 0 || used != text.size() || (a.low <= a.high && (value < a.low || value > a.high)))
        faults.push_back(p.name + ": " + path + " = " + text + " is out of range");
      else if (value != a.def)
        moved.insert(path);
    }
  if (everyOption)
    for (const auto& [path, a] : allowed)
      if (!moved.count(path)) faults.push_back(path + " keeps its default in every profile");
  return faults;
}

std::vector<Profile> RandomProfiles(int count, std::uint64_t seed) {
  // The engine generator's output is fixed by the standard; the reduction
  // to a range is done here, as the standard distributions' is not.
  std::mt19937_64 random(seed);
  // Both ends are included: pick(-1, 120) reduces to 0..121 and then adds -1. low must not be
  // above high.
  auto pick = [&](long long low, long long high) {
    return low + static_cast<long long>(random() % static_cast<std::uint64_t>(high - low + 1));
  };
  // A spin without bounds takes any 32-bit number, of which the engine keeps
  // 16 bits.
  constexpr long long kUnbounded[] = {std::numeric_limits<std::int32_t>::min(), -32768, -1, 0, 32767,
                                      std::numeric_limits<std::int32_t>::max()};
  auto offered = AllowedList();
  std::vector<Profile> profiles;
  for (int n = 1; n <= count; ++n) {
    Profile p{"r" + std::to_string(seed) + "-" + std::to_string(n), {}};
    // The draws follow the option table's order and share one generator, so adding or moving an
    // offered option changes the values after it for the same seed.
    for (const auto& [path, a] : offered) {
      if (!a.offered) continue;
      long long value;
      if (a.low > a.high) {
        // Half the time one of the six extremes, otherwise a small number.
        value = pick(0, 1) ? kUnbounded[pick(0, std::size(kUnbounded) - 1)] : pick(-1, 120);
      } else if (a.kind == settings::Kind::Integer) {
        // Either end of the range a quarter of the time each.
        switch (pick(0, 3)) {
          case 0: value = a.low; break;
          case 1: value = a.high; break;
          // Cases 2 and 3 draw from the whole range, so an end can come up here too.
          default: value = pick(a.low, a.high);
        }
      } else {
        value = pick(a.low, a.high);
      }
      p.values.emplace_back(path, std::to_string(value));
    }
    profiles.push_back(std::move(p));
  }
  return profiles;
}

std::string ProfileTable(const std::vector<Profile>& profiles, const std::string& heading) {
  std::vector<std::string> paths;
  std::map<std::string, std::vector<std::string>> cells;
  for (const auto& [path, a] : AllowedList()) {
    paths.push_back(path);
    // Every cell starts as "."; the loop below overwrites those a profile sets.
    cells[path].assign(profiles.size(), ".");
  }
  for (std::size_t i = 0; i < profiles.size(); ++i)
    for (const auto& [path, value] : profiles[i].values) {
      // A path that AllowedList lacks gets a row at the end instead of being dropped.
      if (!cells.count(path)) {
        paths.push_back(path);
        cells[path].assign(profiles.size(), ".");
      }
      cells[path][i] = value;
    }
  // The length of "option", the header's first cell. With a smaller width the subtraction in row
  // could wrap around.
  std::size_t pathWidth = 6;
  for (const auto& path : paths) pathWidth = std::max(pathWidth, path.size());
  std::vector<std::size_t> widths;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    std::size_t w = profiles[i].name.size();
    for (const auto& path : paths) w = std::max(w, cells[path][i].size());
    widths.push_back(w);
  }
  std::ostringstream out;
  // Each line of the heading gets its own "# ", so that ReadTable skips it.
  for (std::size_t from = 0; from < heading.size();) {
    std::size_t end = std::min(heading.find('\n', from), heading.size());
    out << "# " << heading.substr(from, end - from) << "\n";
    from = end + 1;
  }
  auto row = [&](const std::string& first, auto cell) {
    std::string line = first + std::string(pathWidth - first.size(), ' ');
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      std::string c = cell(i);
      line += " | " + c + std::string(widths[i] - c.size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  };
  row("option", [&](std::size_t i) { return profiles[i].name; });
  for (const auto& path : paths) row(path, [&](std::size_t i) { return cells[path][i]; });
  return out.str();
}

}  // namespace fuzzcheck
