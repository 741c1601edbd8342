#include "ide/host/menu.h"

#include <strings.h>

#include <algorithm>

#include "ide/shortcut.h"

namespace idehost {

int MenuNode::index() const {
  auto p = parent.lock();
  if (!p) return -1;
  for (std::size_t i = 0; i < p->items.size(); ++i)
    if (p->items[i].get() == this) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view itemName) {
  for (auto& item : items) {
    if (item->name.size() == itemName.size() &&
        ::strncasecmp(item->name.data(), itemName.data(), itemName.size()) == 0)
      return item;
    if (auto below = item->find(itemName)) return below;
  }
  return nullptr;
}

std::shared_ptr<MenuNode> addItem(const std::shared_ptr<MenuNode>& parent, int index,
                                  MenuNode item) {
  if (!parent || index < 0 || index > static_cast<int>(parent->items.size())) return nullptr;
  auto node = std::make_shared<MenuNode>(std::move(item));
  node->parent = parent;
  parent->items.insert(parent->items.begin() + index, node);
  return node;
}

bool removeItem(const std::shared_ptr<MenuNode>& item) {
  auto p = item->parent.lock();
  if (!p) return false;
  std::erase(p->items, item);
  item->parent.reset();
  return true;
}

ide::MenuItem* HostMenuItem::GetParent() {
  auto p = node_->parent.lock();
  return p ? new HostMenuItem(p) : nullptr;
}

int HostMenuItem::GetIndex() { return node_->index(); }

ide::MenuItem* HostMenuItem::InsertItem(int index, const std::string& caption,
                                        const std::string& name, const std::string& hint,
                                        ide::ShortCut shortCut, int helpContext, int groupIndex,
                                        unsigned flags, ide::MenuClickEvent onClick) {
  MenuNode item;
  item.caption = caption;
  item.name = name;
  item.hint = hint;
  item.shortCut = shortCut;
  item.helpContext = helpContext;
  item.groupIndex = groupIndex;
  item.flags = flags;
  item.onClick = onClick;
  auto node = addItem(node_, index, std::move(item));
  return node ? new HostMenuItem(node) : nullptr;
}

bool HostMenuItem::SetShortCut(ide::ShortCut shortCut) {
  node_->shortCut = shortCut;
  return true;
}

bool HostMenuItem::DestroyMenuItem() { return removeItem(node_); }

ide::MenuItem* HostMainMenu::GetMenuItems() { return new HostMenuItem(root_); }

ide::MenuItem* HostMainMenu::FindMenuItem(const std::string& name) {
  auto node = root_->find(name);
  return node ? new HostMenuItem(node) : nullptr;
}

std::shared_ptr<MenuNode> makeMainMenu(int ideVersion) {
  struct Entry {
    const char* caption;
    const char* name;
    const char* shortCut;
  };
  auto root = std::make_shared<MenuNode>();
  root->name = "MainMenu1";
  auto addMenu = [&](const char* caption, const char* name, std::initializer_list<Entry> entries) {
    MenuNode menu;
    menu.caption = caption;
    menu.name = name;
    auto node = addItem(root, static_cast<int>(root->items.size()), std::move(menu));
    for (const auto& e : entries) {
      MenuNode item;
      item.caption = e.caption;
      item.name = e.name;
      item.shortCut = ide::TextToShortCut(e.shortCut);
      addItem(node, static_cast<int>(node->items.size()), std::move(item));
    }
  };
  addMenu("&File", "FileMenu", {{"&Open...", "FileOpenItem", ""}, {"&Save", "FileSaveItem", "Ctrl+S"}});
  // Version 2 has no Tab Order item; its experts anchor on the separator N5.
  if (ideVersion == 2) {
    addMenu("&Edit", "EditMenu",
            {{"&Undo", "EditUndoItem", "Ctrl+Z"}, {"&Redo", "EditRedoItem", "Shift+Ctrl+Z"},
             {"-", "N1", ""}, {"Cu&t", "EditCutItem", "Ctrl+X"}, {"&Copy", "EditCopyItem", "Ctrl+C"},
             {"&Paste", "EditPasteItem", "Ctrl+V"}, {"Select &All", "EditSelectAllItem", "Ctrl+A"},
             {"-", "N5", ""}, {"&Lock Controls", "EditLockControlsItem", ""}});
  } else {
    addMenu("&Edit", "EditMenu",
            {{"&Undo", "EditUndoItem", "Ctrl+Z"}, {"&Redo", "EditRedoItem", "Shift+Ctrl+Z"},
             {"-", "N1", ""}, {"Cu&t", "EditCutItem", "Ctrl+X"}, {"&Copy", "EditCopyItem", "Ctrl+C"},
             {"&Paste", "EditPasteItem", "Ctrl+V"}, {"Select &All", "EditSelectAllItem", "Ctrl+A"},
             {"-", "N5", ""}, {"&Tab Order...", "EditTabOrderItem", ""},
             {"&Lock Controls", "EditLockControlsItem", ""}});
  }
  addMenu("&Help", "HelpMenu", {{"&About...", "HelpAboutItem", ""}});
  return root;
}

}  // namespace idehost
