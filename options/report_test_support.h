#pragma once
// What the report tests look at afterwards: the temp folder's files, the
// report folders in it, and the entries of an archive.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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

// Runs `act` in a child process and gives what it returned; nullopt when it
// was still waiting (on a FIFO, say) after a minute, long enough for a
// loaded machine, and was stopped.
inline std::optional<std::string> inChild(const std::function<std::string()>& act) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    ::alarm(60);
    std::string said;
    try {
      said = act();
    } catch (const std::exception& e) {
      said = e.what();
    }
    for (std::size_t done = 0; done < said.size();) {
      ssize_t n = ::write(pipeEnds[1], said.data() + done, said.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return std::nullopt;
  return said;
}

}  // namespace options::testing
