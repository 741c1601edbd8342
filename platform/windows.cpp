/*
 * Keeps the process's windows in one map from id to record, where a handle is just the id cast to
 * a pointer. The public functions take gMutex and then go through the unlocked helpers find and
 * destroyTree, or walk the map in id order. Parent links are stored as ids, with 0 for a top-level
 * window.
 */
#include "platform/windows.h"

#include <map>
#include <mutex>

namespace platform::windows {
namespace {

struct Window {
  std::uintptr_t parent = 0;
  std::string className;
  std::string text;
  std::vector<std::string> panels;
};

std::mutex gMutex;
// Incremented before use, so the first id is 1 and 0 stays free to mean both the null handle and
// no parent.
std::uintptr_t gLastId = 0;
// Ordered by id, which is creation order.
std::map<std::uintptr_t, Window> gWindows;

std::uintptr_t idOf(Handle h) { return reinterpret_cast<std::uintptr_t>(h); }
Handle handleOf(std::uintptr_t id) { return reinterpret_cast<Handle>(id); }

// Call with gMutex held, and use the pointer only until it is released, since another thread may
// then erase the record.
Window* find(Handle h) {
  auto it = gWindows.find(idOf(h));
  return it == gWindows.end() ? nullptr : &it->second;
}

void destroyTree(std::uintptr_t id) {
  // The child ids are collected first because the recursive calls erase map entries, which would
  // invalidate an iterator still walking the map.
  std::vector<std::uintptr_t> kids;
  for (const auto& [childId, w] : gWindows)
    if (w.parent == id) kids.push_back(childId);
  for (auto kid : kids) destroyTree(kid);
  gWindows.erase(id);
}

}  // namespace

Handle createWindow(std::string_view className, std::string_view text, Handle parent) {
  std::lock_guard lock(gMutex);
  // Checked before an id is taken, so a refused call leaves no trace.
  if (parent && !find(parent)) return nullptr;
  std::uintptr_t id = ++gLastId;
  gWindows[id] = Window{idOf(parent), std::string(className), std::string(text), {}};
  return handleOf(id);
}

bool destroyWindow(Handle window) {
  std::lock_guard lock(gMutex);
  if (!find(window)) return false;
  destroyTree(idOf(window));
  return true;
}

bool isWindow(Handle window) {
  std::lock_guard lock(gMutex);
  return find(window) != nullptr;
}

Handle findWindow(std::string_view className, std::string_view text) {
  std::lock_guard lock(gMutex);
  for (const auto& [id, w] : gWindows)
    if (w.parent == 0 && w.className == className && w.text == text) return handleOf(id);
  return nullptr;
}

std::vector<Handle> children(Handle parent) {
  std::lock_guard lock(gMutex);
  std::vector<Handle> out;
  // A null parent becomes 0 and so matches the top-level windows; an unknown handle matches
  // nothing and gives an empty list.
  for (const auto& [id, w] : gWindows)
    if (w.parent == idOf(parent)) out.push_back(handleOf(id));
  return out;
}

std::string className(Handle window) {
  std::lock_guard lock(gMutex);
  const Window* w = find(window);
  return w ? w->className : std::string();
}

std::string windowText(Handle window) {
  std::lock_guard lock(gMutex);
  const Window* w = find(window);
  return w ? w->text : std::string();
}

bool setWindowText(Handle window, std::string_view text) {
  std::lock_guard lock(gMutex);
  Window* w = find(window);
  if (!w) return false;
  w->text = text;
  return true;
}

std::vector<std::string> panels(Handle window) {
  std::lock_guard lock(gMutex);
  const Window* w = find(window);
  return w ? w->panels : std::vector<std::string>();
}

bool setPanels(Handle window, std::vector<std::string> texts) {
  std::lock_guard lock(gMutex);
  Window* w = find(window);
  if (!w) return false;
  w->panels = std::move(texts);
  return true;
}

}  // namespace platform::windows
