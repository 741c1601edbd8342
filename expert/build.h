#pragma once
// What differs between the three builds of the expert, one for each IDE
// version. Every build compiles the same sources with QM_IDE_VERSION set.

#include <climits>

#ifndef QM_IDE_VERSION
#error "QM_IDE_VERSION (2, 3 or 4) must be defined"
#endif

namespace expert::build {

inline constexpr int kIdeVersion = QM_IDE_VERSION;
static_assert(kIdeVersion >= 2 && kIdeVersion <= 4);

// The compiler symbols of the host IDE, as the engine asks for them.
inline constexpr const char* kDefineList = kIdeVersion == 4   ? "WIN32,VER120"
                                           : kIdeVersion == 3 ? "WIN32,VER100"
                                                              : "WIN32,VER90";
inline constexpr const char* kWrongVersionMessage =
    kIdeVersion == 4   ? "This version of Quillomate is for Delphi 4."
    : kIdeVersion == 3 ? "This version of Quillomate is for Delphi 3."
                       : "This version of Quillomate is for Delphi 2.";
// The IDE's Edit-menu item after which the expert's items go.
inline constexpr const char* kMenuAnchor = kIdeVersion == 2 ? "N5" : "EditTabOrderItem";
// Version 2 has no undoable writer and so no UndoAfterRavarade setting.
inline constexpr bool kUndoSetting = kIdeVersion >= 3;
// The version-4 IDE loses the shortcuts of items that experts insert while
// it starts; that build sets them again.
inline constexpr bool kShortCutRepair = kIdeVersion == 4;
// The version-2 build writes the text back in pieces of at most this size.
inline constexpr int kInsertPiece = kIdeVersion == 2 ? 31999 : INT_MAX;

}  // namespace expert::build
