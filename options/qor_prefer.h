#pragma once
// Named-value preferences: texts as REG_SZ, integers and Booleans as
// REG_DWORD, in keys below "SOFTWARE\<Company>\<App>". The options dialog
// keeps the IdeOptions and its window placement with one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "options/prefer.h"
#include "options/qor_registry.h"
#include "options/window_placement.h"

namespace qorprefer {

using options::WindowPlacement;
using prefer::TRegistryKey;
using TWindowMinMaxInfo = prefer::TWindowMinMaxInfo;

class TWindowsRegistry : public options::TQorRegistry {
 public:
  // Both are cut to 255 characters.
  const std::string& App() const { return app_; }
  void SetApp(std::string_view app);
  const std::string& Company() const { return company_; }
  void SetCompany(std::string_view company);

  // Opens "SOFTWARE", "SOFTWARE\<Company>" or "SOFTWARE\<Company>\<App>"
  // below the root key, created when missing, as the current key. The base
  // key counts as open even when that failed; relative paths then start at
  // the root key.
  void OpenBaseKey();
  void CloseBaseKey();
  bool BaseKeyOpen() const { return baseKeyOpen_; }

  // Key is relative to the base key. Reads give the default unless the key
  // opens and holds the value; a value of another type throws RegistryError.
  std::string ReadString(std::string_view key, std::string_view name, std::string_view fallback);
  std::int32_t ReadInteger(std::string_view key, std::string_view name, std::int32_t fallback);
  bool ReadBool(std::string_view key, std::string_view name, bool fallback);
  // Create the key when missing; failures throw RegistryError.
  void WriteString(std::string_view key, std::string_view name, std::string_view value);
  void WriteInteger(std::string_view key, std::string_view name, std::int32_t value);
  void WriteBool(std::string_view key, std::string_view name, bool value);

 private:
  template <typename F>
  auto withKey(std::string_view key, bool create, F&& f);

  std::string app_, company_;
  bool baseKeyOpen_ = false;
};

class TQorPreferences {
 public:
  TQorPreferences();

  const std::string& App() const { return registry_.App(); }
  void SetApp(std::string_view app) { registry_.SetApp(app); }
  const std::string& Company() const { return registry_.Company(); }
  void SetCompany(std::string_view company) { registry_.SetCompany(company); }
  bool KeepWindowPosition = false;
  std::string WindowName;
  TRegistryKey RegistryKey = TRegistryKey::pCURRENT_USER;
  const TWindowMinMaxInfo& MinMaxInfo() const { return minMaxInfo_; }
  // Assigned limits reach the owner window (limitsAssigned() turns true).
  void SetMinMaxInfo(const TWindowMinMaxInfo& info);
  bool limitsAssigned() const { return limitsAssigned_; }

  // After the owner's properties are set: root key, then the base key.
  void Loaded();

  std::string ReadString(std::string_view key, std::string_view name, std::string_view fallback) {
    return registry_.ReadString(key, name, fallback);
  }
  std::int32_t ReadInteger(std::string_view key, std::string_view name, std::int32_t fallback) {
    return registry_.ReadInteger(key, name, fallback);
  }
  bool ReadBool(std::string_view key, std::string_view name, bool fallback) {
    return registry_.ReadBool(key, name, fallback);
  }
  void WriteString(std::string_view key, std::string_view name, std::string_view value) {
    registry_.WriteString(key, name, value);
  }
  void WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
    registry_.WriteInteger(key, name, value);
  }
  void WriteBool(std::string_view key, std::string_view name, bool value) { registry_.WriteBool(key, name, value); }

  TWindowsRegistry& Registry() { return registry_; }

  // The owner form's close and show, while KeepWindowPosition holds; the
  // placement lives in "Window Placement\<WindowName>". A close whose
  // placement cannot be read throws options::Abort, which stops the close.
  void FormClose(bool hideOrFree, const std::function<std::optional<WindowPlacement>()>& currentPlacement);
  void FormShow(const std::function<void(const WindowPlacement&)>& apply);

 private:
  std::string placementKey() const { return "Window Placement\\" + WindowName; }

  TWindowsRegistry registry_;
  TWindowMinMaxInfo minMaxInfo_;
  bool limitsAssigned_ = false;
};

}  // namespace qorprefer
