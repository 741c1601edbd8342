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

// Writes the ten values in record order; an unreadable placement throws Abort
// with "Unable to Retrieve Window Position" before anything is written.
void savePlacement(const std::optional<WindowPlacement>& placement,
                   const std::function<void(std::string_view name, std::int32_t value)>& write);
// Reads the ten values (each 0 when missing) and applies them only when
// NormPosLeft is less than NormPosRight.
void restorePlacement(const std::function<std::int32_t(std::string_view name)>& read,
                      const std::function<void(const WindowPlacement&)>& apply);

}  // namespace options
