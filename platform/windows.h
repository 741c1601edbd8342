#pragma once
// Window stand-in: one set of windows per process, found by class and title
// as the original platform's window functions find them. A window may carry
// the panel texts of a status bar. Safe to use from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

// Null is no window. Handles are never reused, so a stale one finds nothing.
using Handle = void*;

Handle createWindow(std::string_view className, std::string_view text, Handle parent = nullptr);
// Destroys the window and its children. False for an unknown handle.
bool destroyWindow(Handle window);
bool isWindow(Handle window);

// The first top-level window whose class and text both match exactly.
Handle findWindow(std::string_view className, std::string_view text);
// Children of a window in creation order; the top-level windows for null.
std::vector<Handle> children(Handle parent);

std::string className(Handle window);
std::string windowText(Handle window);
bool setWindowText(Handle window, std::string_view text);

std::vector<std::string> panels(Handle window);
bool setPanels(Handle window, std::vector<std::string> texts);

}  // namespace platform::windows
