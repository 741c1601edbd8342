#pragma once
// Text-item preferences: settings kept as section/item pairs, each the default
// text value of the key {section}\{item} below "SOFTWARE\<Company>\<App>".
// The options dialog and the report form each carry one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/window_placement.h"
#include "platform/registry.h"

namespace prefer {

using options::WindowPlacement;

enum class TStoragePref { pAuto, pIniFile, pRegistry };

// The four root keys a component may name. Only HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE exist in this system's registry; a store under the
// other two opens no key.
enum class TRegistryKey { pCLASSES_ROOT, pCURRENT_USER, pLOCAL_MACHINE, pUSERS };
std::optional<platform::registry::Hive> hiveOf(TRegistryKey key);

// Window size limits; -1 is "not set".
struct TWindowMinMaxInfo {
  std::int32_t MinimumWidth = -1, MinimumHeight = -1;
  std::int32_t MaximumWidth = -1, MaximumHeight = -1;
  std::int32_t MaximizedWidth = -1, MaximizedHeight = -1;
  std::int32_t MaximizedLeft = -1, MaximizedTop = -1;
};

// A stored text as a message names it: in quotes, each NUL byte written \0
// and said to be one.
std::string quotedText(std::string_view text);
// What a stored value holds, as a message names it: "a number (REG_DWORD
// 7)", "binary data (3 bytes)", or a text as quotedText writes it.
std::string storedValueText(const platform::registry::Value& value);

// The operations both stores offer.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::string ReadString(std::string_view section, std::string_view ident, std::string_view fallback) = 0;
  virtual std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) = 0;
  virtual bool ReadBool(std::string_view section, std::string_view ident, bool fallback) = 0;
  virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
  virtual void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) = 0;
  virtual void WriteBool(std::string_view section, std::string_view ident, bool value) = 0;
  virtual void ReadSection(std::string_view section, std::vector<std::string>& strings) = 0;
  virtual void EraseSection(std::string_view section) = 0;
};

// The registry store: text items below "SOFTWARE\<Company>\<App>".
class TWindowsRegistry : public Store {
 public:
  TWindowsRegistry(std::string_view company, std::string_view app, TRegistryKey rootKey);

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view fallback) override;
  // Stored text that is no integer raises settings::ConversionError.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) override;
  bool ReadBool(std::string_view section, std::string_view ident, bool fallback) override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) override;
  void WriteBool(std::string_view section, std::string_view ident, bool value) override;
  void ReadSection(std::string_view section, std::vector<std::string>& strings) override;
  void EraseSection(std::string_view section) override;

  // The item's text whatever its length; nullopt when there is none.
  std::optional<std::string> StoredText(std::string_view section, std::string_view ident) const;
  // What the item holds when it is stored as another type than text ("a
  // number (REG_DWORD)"); nullopt for a text or no item.
  std::optional<std::string> StoredOtherType(std::string_view section, std::string_view ident) const;
  // Whether the item's key is stored, whatever its default value holds.
  bool ItemStored(std::string_view section, std::string_view ident) const;
  // The section `to` becomes a copy of the section `from` as stored: every
  // key and value below it, of whatever type, and nothing else. A missing
  // `from` leaves `to` missing. A section copied onto itself (a name equal
  // without regard to case) stays as it is. False, and nothing changed,
  // when the copy cannot be made: a section with an empty part, one within
  // the other, or no store.
  bool CopySection(std::string_view from, std::string_view to);
  bool keyOpen() const { return key_.has_value(); }
  const std::string& App() const { return app_; }
  const std::string& Company() const { return company_; }

 private:
  std::optional<platform::registry::Key> key_;
  std::string app_, company_;
};

class TPreferences {
 public:
  // ownerIsForm: the component sits on a form, so it keeps that form's
  // placement unless told otherwise.
  explicit TPreferences(bool ownerIsForm = false);
  ~TPreferences();

  const std::string& App() const { return app_; }
  void SetApp(std::string_view app);
  const std::string& Company() const { return company_; }
  void SetCompany(std::string_view company);
  bool KeepWindowPosition = false;
  std::string WindowName;
  TStoragePref Preference() const { return preference_; }
  void SetPreference(TStoragePref p);
  TRegistryKey RegistryKey() const { return registryKey_; }
  void SetRegistryKey(TRegistryKey k);
  TWindowMinMaxInfo MinMaxInfo;
  const std::string& IniFileName() const { return iniFileName_; }
  // A name without "." gets ".ini".
  void SetIniFileName(std::string_view name);

  // After the owner's properties are set: opens the store.
  void Loaded() { OpenStore(); }

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view fallback);
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback);
  bool ReadBool(std::string_view section, std::string_view ident, bool fallback);
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  void ReadSection(std::string_view section, std::vector<std::string>& strings);
  void EraseSection(std::string_view section);

  // The item's text whatever its length (ReadString reads at most 255
  // characters); nullopt when there is none, or the store is an INI file.
  std::optional<std::string> StoredText(std::string_view section, std::string_view ident);
  // What the item holds when it is stored as another type than text.
  std::optional<std::string> StoredOtherType(std::string_view section, std::string_view ident);
  // As TWindowsRegistry::ItemStored; false for the INI store.
  bool ItemStored(std::string_view section, std::string_view ident);
  // As TWindowsRegistry::CopySection; false, and nothing done, for the INI
  // store.
  bool CopySection(std::string_view from, std::string_view to);

  // "Software\<Company>\<App>" for the registry store; empty otherwise.
  std::string GetKeyPath();

  // The owner form's close and show, while KeepWindowPosition holds. A close
  // whose placement cannot be read throws platform_abort::Abort, which stops
  // the close.
  void FormClose(bool hideOrFree, const std::function<std::optional<WindowPlacement>()>& currentPlacement);
  void FormShow(const std::function<void(const WindowPlacement&)>& apply);

  void OpenStore();
  void CloseStore();
  bool StoreOpen();
  bool isRegistryStore() const { return registry_ != nullptr; }

 private:
  std::string placementSection() const;

  std::string app_;
  std::string company_ = "Zelvorn Computers, Inc.";
  TStoragePref preference_ = TStoragePref::pAuto;
  TRegistryKey registryKey_ = TRegistryKey::pCURRENT_USER;
  std::string iniFileName_ = "zelvorn.ini";
  std::unique_ptr<Store> store_;
  TWindowsRegistry* registry_ = nullptr;  // store_ when it is the registry store
};

}  // namespace prefer
