/*
 * Builds the record of profile values in two layers: engine defaults fill every option and group
 * first, then values from the settings key replace those the engine reads.
 */
#include "engine/options/format_options.h"

#include "engine/options/settings_key.h"
#include "settings/option_table.h"

namespace engine {

using settings::OptionTable;

FormatOptions::FormatOptions(NoRead) {
  for (const auto& o : OptionTable::options()) values_[static_cast<int>(o.id)] = o.engineDefault;
  for (auto& g : groups_)
    for (int m = 0; m < settings::kGroupMemberCount; ++m)
      g[m] = OptionTable::memberDefault(static_cast<settings::GroupMember>(m));
}

FormatOptions FormatOptions::defaults() { return FormatOptions(NoRead{}); }

FormatOptions::FormatOptions() : FormatOptions(NoRead{}) {
  SettingsKey key;
  // The delegated constructor has already filled in the defaults, so returning here leaves a
  // complete record.
  if (!key.isOpen()) return;
  for (const auto& o : OptionTable::options()) {
    // Such an option keeps its engine default whatever the store holds.
    if (!o.engineReads) continue;
    std::int16_t& field = values_[static_cast<int>(o.id)];
    // Only the low 16 bits are kept.
    field = o.kind == settings::Kind::Boolean ? std::int16_t{key.ReadBool(o.path, o.engineDefault != 0)}
                                              : static_cast<std::int16_t>(key.ReadInteger(o.path, o.engineDefault));
  }
  for (const auto& g : OptionTable::groups()) key.ReadIndentGroup(groups_[static_cast<int>(g.id)], g.prefix);
}

}  // namespace engine
