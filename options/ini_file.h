#pragma once
// The INI-file store of the text-item preferences: a plain "[section]" and
// "item=value" file. A name without a folder lives beside the registry
// database, in the user's configuration folder. Every write goes to disk at
// once, as the platform's profile-string calls do.

#include <string>

#include "options/prefer.h"

namespace prefer {

class IniFile : public Store {
 public:
  explicit IniFile(std::string fileName);
  const std::string& path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view fallback) override;
  // Text that is no integer gives the default, as the INI class converts.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) override;
  bool ReadBool(std::string_view section, std::string_view ident, bool fallback) override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) override;
  void WriteBool(std::string_view section, std::string_view ident, bool value) override;
  // The item names of the section.
  void ReadSection(std::string_view section, std::vector<std::string>& strings) override;
  void EraseSection(std::string_view section) override;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items;
  };
  std::vector<Section> load() const;
  void save(const std::vector<Section>& sections) const;
  std::string path_;
};

}  // namespace prefer
