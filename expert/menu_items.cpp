/*
 * Adds the expert's block of items to the IDE menu right after an anchor item and answers the
 * clicks on them. InstallMenuItems has to run first, since it fills the item references that
 * ApplyShortCutsOnce and D4FixClick work on later. The options, bug and enhancement clicks all end
 * in StartOptionsProgram and differ only in the arguments they hand it. In builds with the
 * shortcut repair, the first such click also sets the shortcuts again before the program is
 * started.
 */
#include <algorithm>

#include "expert/application.h"
#include "expert/build.h"
#include "expert/workhorse.h"
#include "platform/process.h"
#include "platform/quoted_name.h"

namespace expert {
namespace {

const char* const kOptionsNotInstalled =
    "The Quillomate options program is not installed (no OptionsPath in the settings). Install it by running "
    "install-settings from the folder it was built or installed in, such as build/out/bin/install-settings.";

// Menu clicks arrive as a function with the expert as its object.
template <void (TQuillomateExpert::*Method)()>
ide::MenuClickEvent handler(TQuillomateExpert* expert) {
  // The method is a template argument, so the lambda captures nothing; the expert travels beside
  // it as a raw pointer and must outlive the menu item.
  return {[](void* self, ide::MenuItem*) { (static_cast<TQuillomateExpert*>(self)->*Method)(); }, expert};
}

}  // namespace

void TQuillomateExpert::InstallMenuItems() {
  ide::Ref<ide::MainMenu> menu(gToolServices->GetMainMenu());
  if (!menu) return;
  ide::Ref<ide::MenuItem> items(menu->GetMenuItems());
  if (!items) return;
  ide::Ref<ide::MenuItem> anchor(menu->FindMenuItem(build::kMenuAnchor));
  if (!anchor) return;
  ide::Ref<ide::MenuItem> parent(anchor->GetParent());
  if (!parent) return;
  // Counts up as items go in: with the anchor at index 4 the top separator is asked for at 5 and
  // the Ravarade item at 6.
  int position = anchor->GetIndex() + 1;
  auto insert = [&](const char* caption, const char* name, const char* hint, ide::ShortCut shortCut,
                    ide::MenuClickEvent onClick) {
    ide::Ref<ide::MenuItem> item(parent->InsertItem(position, caption, name, hint, shortCut, 0, 0,
                                                    ide::mfEnabled | ide::mfVisible, onClick));
    // A refused insert does not move the position, so the next item takes that place and no gap
    // arises.
    if (item) ++position;
    return item;
  };
  TopSeparator = insert("-", "EditQumoTopItem", "", 0, {});
  RavaradeItem = insert("Ravarade", "EditRavaradeItem", "Quillomate for Delphi - Ravarade Current Source",
                        RavaradeShortCut, handler<&TQuillomateExpert::RavaradeClick>(this));
  OptionsItem = insert("Quillomate Options...", "EditQumoOptions", "Customize the look of Quillomate Output",
                       OptionsShortCut, handler<&TQuillomateExpert::OptionsClick>(this));
  BugItem = insert("Quillomate Bug...", "EditQumoBugItem", "Report a Quillomate Bug to MRV", BugShortCut,
                   handler<&TQuillomateExpert::BugClick>(this));
  EnhancementItem = insert("Quillomate Enhancement...", "EditQumoEnhItem",
                           "Request an enhancement to Quillomate from MRV", EnhancementShortCut,
                           handler<&TQuillomateExpert::EnhancementClick>(this));
  if constexpr (build::kShortCutRepair)
    D4FixItem = insert("Quillomate - D4 ShortCuts Fix", "EditQumoD4FixItem", "Workaround for D4 IDE Shortcut Bug",
                       0, handler<&TQuillomateExpert::D4FixClick>(this));
  BottomSeparator = insert("-", "EditQumoBotItem", "", 0, {});
}

void TQuillomateExpert::StartOptionsProgram(const std::vector<std::string>& args) {
  if constexpr (build::kShortCutRepair) ApplyShortCutsOnce();
  // Without a path the item would do nothing at all: the user is told what
  // is missing and how to put it in place.
  if (OptionsPath.empty()) {
    ShowMessage(kOptionsNotInstalled);
    return;
  }
  // Started directly with its arguments: nothing is split at blanks or cut.
  // A path that names no program any more (a moved build folder) is named
  // with the reason, as a missing one is.
  std::string why = platform::process::start(OptionsPath, args);
  if (!why.empty())
    ShowMessage("The Quillomate options program " + platform::quotedName(OptionsPath) + " (OptionsPath in the settings) "
                "cannot be started: " + why + ". Install it again by running install-settings from the folder it "
                "was built or installed in, such as build/out/bin/install-settings.");
}

void TQuillomateExpert::OptionsClick() { StartOptionsProgram({}); }

void TQuillomateExpert::BugClick() {
  std::string file = gToolServices->GetCurrentFile();
  // The file is an argument of its own, so a path with blanks such as C:\my src\a.pas stays whole;
  // with no current file the list holds only the first.
  StartOptionsProgram(file.empty() ? std::vector<std::string>{"BUG,"} : std::vector<std::string>{"BUG,", file});
}

void TQuillomateExpert::EnhancementClick() { StartOptionsProgram({"ENHANCEMENT"}); }

void TQuillomateExpert::ApplyShortCutsOnce() {
  if (ShortCutsApplied) return;
  std::pair<ide::MenuItem*, ide::ShortCut> items[] = {{RavaradeItem.get(), RavaradeShortCut},
                                                      {OptionsItem.get(), OptionsShortCut},
                                                      {BugItem.get(), BugShortCut},
                                                      {EnhancementItem.get(), EnhancementShortCut}};
  // An item whose insert was refused is null here and is passed over.
  for (auto [item, shortCut] : items)
    if (item) item->SetShortCut(shortCut);
  // Set even if items were null, so a call before InstallMenuItems would use up the only pass.
  ShortCutsApplied = true;
}

void TQuillomateExpert::D4FixClick() {
  ApplyShortCutsOnce();
  if (D4FixItem) {
    // The item is destroyed through the reference, so the reset has to come after; the null it
    // leaves makes a further call skip this step.
    D4FixItem->DestroyMenuItem();
    D4FixItem.reset();
  }
}

}  // namespace expert
