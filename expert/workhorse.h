#pragma once
// The expert object: its settings, its Edit-menu items and the formatting
// run it drives.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ide/ref.h"
#include "ide/tools_api.h"

namespace expert {

class TQuillomateExpert;

class TAddInNotifier : public ide::RefCounted<ide::AddInNotifier> {
 public:
  explicit TAddInNotifier(TQuillomateExpert* expert) : expert_(expert) {}
  void FileNotification(int notifyCode, const std::string& fileName, bool& cancel) override;

 private:
  TQuillomateExpert* expert_;
};

class TQuillomateExpert : public ide::RefCounted<ide::Expert> {
 public:
  TQuillomateExpert() = default;
  // Removes the expert's menu items and notifier; also what a failed set-up
  // had already put in place.
  ~TQuillomateExpert() override;

  // Reads the settings and, when the IDE version and the build agree and the
  // engine is installed, puts the items into the Edit menu. May throw; the
  // caller then releases the expert.
  void Create();

  std::string GetName() override { return "Quillomate"; }
  int GetStyle() override { return ide::esAddIn; }
  std::string GetIDString() override { return "Morvane.Quillomate"; }

  bool IsValidVersion() const { return MajorVersion >= 2 && MajorVersion <= 4; }
  void ReadSettings();
  void FileNotification(const std::string& fileName);

  // Menu items and their actions.
  void InstallMenuItems();
  void RavaradeClick();
  void OptionsClick();
  void BugClick();
  void EnhancementClick();
  void ApplyShortCutsOnce();
  void D4FixClick();

  // Behind the engine callbacks.
  std::int32_t GetText(char* buffer, std::int32_t capacity);
  bool CollectChunk(const char* buffer, std::int32_t length);
  // A callback failed part-way: the run's output must not be used; `why`
  // is said once the engine is done.
  void MarkRunBroken(std::string why) {
    if (!RunBroken) RunBrokenWhy = std::move(why);
    RunBroken = true;
  }
  void PutText();

  ide::Ref<ide::MenuItem> RavaradeItem, OptionsItem, BugItem, EnhancementItem;
  ide::Ref<ide::MenuItem> TopSeparator, BottomSeparator, D4FixItem;
  ide::Ref<TAddInNotifier> Notifier;
  ide::Ref<ide::Editor> Editor;
  ide::Ref<ide::Module> Module;

  std::string OptionsPath;
  std::string RootDir;
  double Version = 0;
  int MajorVersion = 0;
  bool UndoAfterRavarade = false;
  bool DataWritten = false;
  ide::ShortCut RavaradeShortCut = 0, OptionsShortCut = 0, BugShortCut = 0, EnhancementShortCut = 0;
  std::string DllPath;
  // Bytes handed to the engine: only their count is ever used.
  std::size_t InputCopySize = 0;
  // The formatted text in blocks, so that it is never copied while it grows
  // and each block can go as soon as the editor has it.
  std::vector<std::string> OutputStream;
  bool ShortCutsApplied = false;

 private:
  void StartOptionsProgram(const std::vector<std::string>& args);

  // The engine received the whole editor text, and every chunk it handed
  // back was taken.
  bool InputComplete = false;
  bool RunBroken = false;
  std::string RunBrokenWhy;
};

// Library-wide: the IDE's tool services, and the expert while it is registered.
extern ide::ToolServices* gToolServices;
extern TQuillomateExpert* gExpert;

}  // namespace expert
