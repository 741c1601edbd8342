#pragma once
// What the report tests look at afterwards: the temp folder's files, the
// report folders in it, and the entries of an archive.

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace options::testing {

// Every file and folder below `folder`, as paths relative to it, sorted.
inline std::vector<std::string> tree(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    out.push_back(std::filesystem::relative(e.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// The report folders in the temp folder `temp` (ending in '/').
inline std::vector<std::string> reportFolders(const std::string& temp) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(temp))
    if (e.is_directory() && e.path().filename().string().starts_with("quillomate-report-"))
      out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

inline unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// The entries of an archive with their bytes.
inline std::map<std::string, std::string> entries(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_close(z);
  return out;
}

}  // namespace options::testing
