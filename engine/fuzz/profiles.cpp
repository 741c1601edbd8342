#include "engine/fuzz/profiles.h"

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "settings/option_table.h"

namespace fuzzcheck {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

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
};

// Every path the engine reads, with its default and the values it may take.
std::map<std::string, Allowed> AllowedValues() {
  using settings::OptionTable;
  std::map<std::string, Allowed> allowed;
  auto listRange = [](settings::ValueList list, int fallback) {
    auto n = static_cast<int>(OptionTable::listTexts(list, "X").size());
    return n ? n - 1 : fallback;
  };
  for (const auto& o : OptionTable::options()) {
    if (!o.engineReads || o.kind == settings::Kind::LineList) continue;
    Allowed a{o.kind, o.engineDefault, 1, 0};
    if (o.kind == settings::Kind::Boolean) a.low = 0, a.high = 1;
    if (o.kind == settings::Kind::ListChoice) a.low = 0, a.high = listRange(o.list, 0);
    if (o.kind == settings::Kind::Integer && o.range.bounded()) a.low = o.range.low, a.high = o.range.high;
    allowed.emplace(std::string(o.path), a);
  }
  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m) {
      auto member = static_cast<settings::GroupMember>(m);
      Allowed a{OptionTable::memberKind(member), OptionTable::memberDefault(member), settings::kMemberSpinRange.low,
                settings::kMemberSpinRange.high};
      // A list the dialog does not show still holds a position in a list of three.
      if (a.kind == settings::Kind::ListChoice) a.low = 0, a.high = listRange(g.members[m].list, 2);
      allowed.emplace(OptionTable::memberPath(g.id, member), a);
    }
  return allowed;
}

}  // namespace

std::vector<Profile> ReadProfiles(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Profile> profiles{{"defaults", {}}};
  std::string line;
  int number = 0;
  bool header = true;
  while (std::getline(in, line)) {
    ++number;
    if (Trim(line).empty() || line[0] == '#') continue;
    auto cells = Cells(line);
    if (header) {
      for (std::size_t i = 1; i < cells.size(); ++i) profiles.push_back({cells[i], {}});
      header = false;
      continue;
    }
    if (cells.size() != profiles.size())
      throw std::runtime_error(path + ":" + std::to_string(number) + ": expected " + std::to_string(profiles.size()) +
                               " cells");
    for (std::size_t i = 1; i < cells.size(); ++i)
      if (cells[i] != ".") profiles[i].values.emplace_back(cells[0], cells[i]);
  }
  return profiles;
}

std::vector<std::string> CheckProfiles(const std::vector<Profile>& profiles) {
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
  for (const auto& [path, a] : allowed)
    if (!moved.count(path)) faults.push_back(path + " keeps its default in every profile");
  return faults;
}

}  // namespace fuzzcheck
