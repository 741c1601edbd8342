#include "options/window_placement.h"

#include "settings/store.h"

namespace options {

void savePlacement(const std::optional<WindowPlacement>& placement,
                   const std::function<void(std::string_view, std::int32_t)>& write) {
  if (!placement) throw Abort("Unable to Retrieve Window Position");
  for (std::size_t i = 0; i < settings::store::kPlacementValues.size(); ++i)
    write(settings::store::kPlacementValues[i], placement->values[i]);
}

void restorePlacement(const std::function<std::int32_t(std::string_view)>& read,
                      const std::function<void(const WindowPlacement&)>& apply) {
  WindowPlacement p;
  for (std::size_t i = 0; i < settings::store::kPlacementValues.size(); ++i)
    p.values[i] = read(settings::store::kPlacementValues[i]);
  if (p[WindowPlacement::NormPosLeft] < p[WindowPlacement::NormPosRight]) apply(p);
}

}  // namespace options
