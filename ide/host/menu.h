#pragma once
// The IDE's menus: a tree of items, and the menu-item and main-menu
// interfaces that modules reach them through.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/host/host_object.h"
#include "ide/tools_api.h"

namespace idehost {

struct MenuNode {
  std::string caption, name, hint;
  ide::ShortCut shortCut = 0;
  int helpContext = 0;
  int groupIndex = 0;
  unsigned flags = ide::mfEnabled | ide::mfVisible;
  ide::MenuClickEvent onClick;
  std::weak_ptr<MenuNode> parent;
  std::vector<std::shared_ptr<MenuNode>> items;

  // Position in the parent, -1 when the item is in no menu.
  int index() const;
  // The item of that name here or below (names compare without regard to case).
  std::shared_ptr<MenuNode> find(std::string_view itemName);
  // Every item below, depth first.
  template <class F>
  void forEachItem(F&& f) {
    for (auto& item : std::vector(items)) {
      f(item);
      item->forEachItem(f);
    }
  }
};

std::shared_ptr<MenuNode> addItem(const std::shared_ptr<MenuNode>& parent, int index,
                                  MenuNode item);
// Takes the item out of its menu.
bool removeItem(const std::shared_ptr<MenuNode>& item);

class HostMenuItem : public HostObject<ide::MenuItem> {
 public:
  explicit HostMenuItem(std::shared_ptr<MenuNode> node) : node_(std::move(node)) {}
  ide::MenuItem* GetParent() override;
  int GetIndex() override;
  ide::MenuItem* InsertItem(int index, const std::string& caption, const std::string& name,
                            const std::string& hint, ide::ShortCut shortCut, int helpContext,
                            int groupIndex, unsigned flags, ide::MenuClickEvent onClick) override;
  bool SetShortCut(ide::ShortCut shortCut) override;
  bool DestroyMenuItem() override;

 private:
  std::shared_ptr<MenuNode> node_;
};

class HostMainMenu : public HostObject<ide::MainMenu> {
 public:
  explicit HostMainMenu(std::shared_ptr<MenuNode> root) : root_(std::move(root)) {}
  ide::MenuItem* GetMenuItems() override;
  ide::MenuItem* FindMenuItem(const std::string& name) override;

 private:
  std::shared_ptr<MenuNode> root_;
};

// The main menu of an IDE of the given version, with its Edit menu.
std::shared_ptr<MenuNode> makeMainMenu(int ideVersion);

}  // namespace idehost
