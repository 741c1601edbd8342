#pragma once
// Shortcut values and their texts, in the class library's encoding: the key
// code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000 over it; texts
// such as "Ctrl+Alt+B" or "Shift+Ctrl+F".

#include <string>
#include <string_view>

#include "ide/tools_api.h"

namespace ide {

inline constexpr ShortCut scShift = 0x2000;
inline constexpr ShortCut scCtrl = 0x4000;
inline constexpr ShortCut scAlt = 0x8000;

// 0 when the text names no shortcut. Modifier words may come in any order and
// any case.
ShortCut TextToShortCut(std::string_view text);
// Modifiers in the order Shift, Ctrl, Alt; empty for 0 or a key without a name.
std::string ShortCutToText(ShortCut shortCut);

}  // namespace ide
