#pragma once
// A window's placement as the preference components store it: ten integers in
// the field order of the platform's window-placement record, named by
// settings::store::kPlacementValues.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace options {

// A silent abort: stops the action that raised it; the error handler shows
// nothing for it.
class Abort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WindowPlacement {
  enum Field { Flags, ShowCmd, MinPosX, MinPosY, MaxPosX, MaxPosY, NormPosLeft, NormPosTop, NormPosRight, NormPosBottom };
  std::array<std::int32_t, 10> values{};
  std::int32_t& operator[](Field f) { return values[f]; }
  std::int32_t operator[](Field f) const { return values[f]; }
};

// Show commands of the record.
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;

// A rectangle in screen coordinates; right and bottom lie just outside it.
struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The window moved, its size kept, so that it lies within the area (the
// screen less its panels). A window larger than the area keeps its top-left
// corner in it, so that its title and first controls stay within reach.
ScreenRect keptWithin(ScreenRect window, ScreenRect area);
// The widths of a window's frame on each side: its title bar on top.
struct FrameMargins {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The client rectangle of a window moved, its size kept, so that the window
// with its frame lies within the area; where it is larger than the area the
// frame's top-left corner, and so its title bar and close box, stays in it.
ScreenRect clientKeptWithin(ScreenRect client, FrameMargins frame, ScreenRect area);
// The placement with its normal rectangle kept within the area.
WindowPlacement keptWithin(WindowPlacement placement, ScreenRect area);

// Writes the ten values in record order; an unreadable placement throws Abort
// with "Unable to Retrieve Window Position" before anything is written.
void savePlacement(const std::optional<WindowPlacement>& placement,
                   const std::function<void(std::string_view name, std::int32_t value)>& write);
// Reads the ten values (each 0 when missing) and applies them only when
// NormPosLeft is less than NormPosRight.
void restorePlacement(const std::function<std::int32_t(std::string_view name)>& read,
                      const std::function<void(const WindowPlacement&)>& apply);

}  // namespace options
