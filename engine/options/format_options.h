#pragma once
// The profile values of one engine call, read from the settings store when
// the call starts. Every part of the engine reads them through options().

#include <array>
#include <cstdint>

#include "settings/option_ids.h"

namespace engine {

using IndentGroup = std::array<std::int16_t, settings::kGroupMemberCount>;

class FormatOptions {
 public:
  // Reads the current profile; every value missing or unreadable takes its
  // engine default.
  FormatOptions();
  virtual ~FormatOptions() = default;

  // Integers and list choices, as signed 16-bit values.
  std::int16_t value(settings::Option id) const { return values_[static_cast<int>(id)]; }
  bool flag(settings::Option id) const { return values_[static_cast<int>(id)] != 0; }
  const IndentGroup& group(settings::Group id) const { return groups_[static_cast<int>(id)]; }

  // For tests: a record holding every engine default, without reading the
  // store, whose values can then be changed.
  static FormatOptions defaults();
  void set(settings::Option id, std::int16_t v) { values_[static_cast<int>(id)] = v; }
  void setGroup(settings::Group id, const IndentGroup& g) { groups_[static_cast<int>(id)] = g; }

 private:
  struct NoRead {};
  explicit FormatOptions(NoRead);
  std::array<std::int16_t, settings::kOptionCount> values_{};
  std::array<IndentGroup, settings::kGroupCount> groups_{};
};

}  // namespace engine
