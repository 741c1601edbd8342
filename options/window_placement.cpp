/*
 * Carries a window's placement between stored named values and a window, and shifts rectangles to
 * fit an area. Saving and restoring walk the same table of names by index, so its order must match
 * the record's fields. The fitting functions all rest on one shift per axis; restoring does not
 * call them and hands the values to its callback as read.
 */
#include "options/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "settings/store.h"

namespace options {

void savePlacement(const std::optional<WindowPlacement>& placement,
                   const std::function<void(std::string_view, std::int32_t)>& write) {
  if (!placement) throw Abort("Unable to Retrieve Window Position");
  for (std::size_t i = 0; i < settings::store::kPlacementValues.size(); ++i)
    write(settings::store::kPlacementValues[i], placement->values[i]);
}

ScreenRect keptWithin(ScreenRect w, ScreenRect area) {
  // In 64 bits: stored coordinates may be anything.
  auto shift = [](std::int64_t low, std::int64_t high, std::int64_t areaLow, std::int64_t areaHigh) {
    std::int64_t by = 0;
    if (high > areaHigh) by = areaHigh - high;
    // Tested last, so the low edge wins when both cannot fit: 0 to 1200 in an area 100 to 1000
    // first gets -200, then 100, and ends at 100 to 1300.
    if (low + by < areaLow) by = areaLow - low;
    return by;
  };
  std::int64_t dx = shift(w.left, w.right, area.left, area.right);
  std::int64_t dy = shift(w.top, w.bottom, area.top, area.bottom);
  // An edge pushed past the 32-bit range stops at its limit, the one case where the size changes.
  auto moved = [](std::int32_t v, std::int64_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX));
  };
  return {moved(w.left, dx), moved(w.top, dy), moved(w.right, dx), moved(w.bottom, dy)};
}

ScreenRect clientKeptWithin(ScreenRect client, FrameMargins frame, ScreenRect area) {
  // In 64 bits: a frame wider than the area leaves no room for the client.
  auto within = [](std::int32_t low, std::int32_t high, std::int32_t before, std::int32_t after) {
    // The high edge never falls below the low one: 0 to 100 with margins of 60 gives 60 to 60, not
    // 60 to 40.
    std::int64_t l = std::int64_t{low} + before, h = std::max<std::int64_t>(std::int64_t{high} - after, l);
    return std::pair{static_cast<std::int32_t>(std::clamp<std::int64_t>(l, INT32_MIN, INT32_MAX)),
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(h, INT32_MIN, INT32_MAX))};
  };
  auto [left, right] = within(area.left, area.right, frame.left, frame.right);
  auto [top, bottom] = within(area.top, area.bottom, frame.top, frame.bottom);
  return keptWithin(client, ScreenRect{left, top, right, bottom});
}

WindowPlacement keptWithin(WindowPlacement p, ScreenRect area) {
  using W = WindowPlacement;
  ScreenRect r =
      keptWithin(ScreenRect{p[W::NormPosLeft], p[W::NormPosTop], p[W::NormPosRight], p[W::NormPosBottom]}, area);
  p[W::NormPosLeft] = r.left;
  p[W::NormPosTop] = r.top;
  p[W::NormPosRight] = r.right;
  p[W::NormPosBottom] = r.bottom;
  return p;
}

void restorePlacement(const std::function<std::int32_t(std::string_view)>& read,
                      const std::function<void(const WindowPlacement&)>& apply) {
  WindowPlacement p;
  for (std::size_t i = 0; i < settings::store::kPlacementValues.size(); ++i)
    p.values[i] = read(settings::store::kPlacementValues[i]);
  // Equal edges fail too, so values that all read as 0 apply nothing.
  if (p[WindowPlacement::NormPosLeft] < p[WindowPlacement::NormPosRight]) apply(p);
}

}  // namespace options
