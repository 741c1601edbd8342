#include "platform/registry_database.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/folder_vfs.h"
#include "platform/quoted_name.h"
#include "platform/registry.h"
#include "platform/regular_file.h"

namespace platform::registry::database {

std::string sizeLimitText(std::uint64_t limit) {
  return "the file-size limit (ulimit -f) of " + std::to_string(limit) + " bytes";
}

namespace {

// AUTOINCREMENT: the id of a deleted key is never given to another one, so
// a handle on a deleted key stays stale.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name));"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES"
    "  (1, NULL, 'HKEY_CURRENT_USER'), (2, NULL, 'HKEY_LOCAL_MACHINE');";

// The keys table of an earlier version handed out the id of the newest key
// again once it was deleted. Rebuilt with every row as it is; run with
// foreign keys off, so that dropping the old table deletes no value.
const char* const kKeysUpgrade =
    "CREATE TABLE reg_keys_new("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "INSERT INTO reg_keys_new(id, parent, name) SELECT id, parent, name FROM reg_keys;"
    "DROP TABLE reg_keys;"
    "ALTER TABLE reg_keys_new RENAME TO reg_keys;";

// The keys table is an earlier version's (see kKeysUpgrade).
bool keysReused(sqlite3* handle) {
  std::string sql;
  if (queryText(handle, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'reg_keys'", sql) != SQLITE_OK)
    return false;
  std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return std::toupper(c); });
  return !sql.empty() && sql.find("AUTOINCREMENT") == std::string::npos;
}

// A URI naming the file, for opening it with URI parameters.
std::string fileUri(const std::string& path) {
  std::string uri = "file:";
  static const char* const hex = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::atomic<bool> gStopWaiting = false;
std::chrono::steady_clock::time_point gWaitStart;

// SQLite's busy handler: waits for another program's lock in short steps,
// at most kBusyWaitMilliseconds, and not at all once stopWaiting was called.
// The registry's lock lets one wait run at a time.
int waitForLock(void*, int attempt) {
  auto now = std::chrono::steady_clock::now();
  if (attempt == 0) gWaitStart = now;
  if (gStopWaiting || now - gWaitStart >= std::chrono::milliseconds(kBusyWaitMilliseconds)) return 0;
  // A stop is seen within one step.
  struct timespec step {0, 10'000'000};
  ::nanosleep(&step, nullptr);
  return gStopWaiting ? 0 : 1;
}

OpenStepHook gStepHook = nullptr;

void atStep(const char* name) {
  if (gStepHook) gStepHook(name);
}

// The shared-memory file (-shm) of a database in WAL mode grows to this
// size as soon as the database is read.
constexpr rlim_t kSharedMemoryFileSize = 32768;

// A file-size limit (ulimit -f) too small for the -shm file, or 0.
rlim_t sizeLimitBelowSharedMemory() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur < kSharedMemoryFileSize ? limit.rlim_cur : 0;
}

bool deniedWrite(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// One attempt to open the database, in named steps; each step that fails
// says why in error_. One at a time (the registry's lock).
class Opening {
 public:
  explicit Opening(std::string path) : path_(std::move(path)) {}
  ~Opening() { sqlite3_close(handle_); }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  // The folder holding the database, made when missing: settings that
  // another user could have put there are not read, and every file is
  // opened in exactly the folder that was checked.
  bool findFolder() {
    folder_ = PrivateFolder::holding(path_, true);
    if (!folder_.refusal().empty()) return refuse(path_ + ": not private: " + folder_.refusal());
    if (!folder_.ok()) return refuse(describe(path_, SQLITE_CANTOPEN, folder_.failure(), folder_.error()));
    vfs_ = folderVfs();
    if (!vfs_) return refuse(path_ + ": SQLite's file layer cannot be used");
    if (std::string why = whyNotReached(folder_); !why.empty()) return refuse(path_ + ": " + why);
    return true;
  }

  // SQLite opens the database and its companions without a way to stop: a
  // FIFO under one of those names (or a link to one) would hold the open,
  // and every stop signal, forever.
  bool refuseFifos() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      struct stat st {};
      std::string name = folder_.name() + suffix;
      if (::fstatat(folder_.fd(), name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode))
        return refuse(describe(path_, SQLITE_CANTOPEN,
                               quotedName(folder_.path() + "/" + name) + " is " + fileKind(st.st_mode) +
                                   ", not a file of the database",
                               0));
    }
    return true;
  }

  // A new database is private to the user; an existing one keeps its mode.
  void makeFile() {
    int fd = ::openat(folder_.fd(), folder_.name().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else if (errno != EEXIST) notMade_ = errno;
  }

  // A database this user may not write (its file, its folder, or a file-size
  // limit too small for its -shm file), whose log holds nothing, is read as a
  // file that does not change, and its companions are neither made nor
  // touched: a connection of the usual kind would need them, and would give
  // a lock file or an empty log the mode of a read-only database, which would
  // keep it read-only once its own mode allows writing again.
  bool connect() {
    struct stat file {};
    bool content = ::fstatat(folder_.fd(), folder_.name().c_str(), &file, 0) == 0 && file.st_size > 0;
    readOnly_ = whyNotWritable(content);
    struct stat log {};
    bool emptyLog = ::fstatat(folder_.fd(), (folder_.name() + "-wal").c_str(), &log, 0) != 0 ? errno == ENOENT
                                                                                               : log.st_size == 0;
    bool journal = ::faccessat(folder_.fd(), (folder_.name() + "-journal").c_str(), F_OK, 0) == 0;
    int rc = !readOnly_.empty() && content && emptyLog && !journal
                 ? openAsItStands()
                 // Without write permission SQLite opens the file read-only by itself.
                 : open(folder_.reach(folder_.name()), SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK) return fail(rc, handle_ ? sqlite3_errmsg(handle_) : "out of memory");
    return true;
  }

  // The whole file is checked (it is small): a damaged one is neither read
  // nor written.
  bool check() {
    std::string result;
    int rc = queryText(handle_, "PRAGMA quick_check(1)", result);
    if ((rc & 0xFF) == SQLITE_READONLY && sqlite3_db_readonly(handle_, "main") == 1) {
      // A read-only database whose folder takes no lock files of this user.
      rc = openAsItStands();
      if (rc == SQLITE_OK) rc = queryText(handle_, "PRAGMA quick_check(1)", result);
    }
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(handle_));
    if (result != "ok") return fail(SQLITE_CORRUPT, "the database's check reports: " + result);
    return true;
  }

  // The schema, when the database lacks it. Readers of a WAL database are
  // not blocked by a writer: a new database is made so (unless a file-size
  // limit leaves no room for its -shm file); an existing one is changed by
  // its first write.
  bool makeSchema() {
    exec(handle_, "PRAGMA foreign_keys = ON");
    std::string tables;
    int rc = queryText(handle_,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('reg_keys', 'reg_values')",
                       tables);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(handle_));
    std::string roots;
    if (tables == "2" &&
        queryText(handle_, "SELECT COUNT(*) FROM reg_keys WHERE id IN (1, 2) AND parent IS NULL", roots) != SQLITE_OK)
      return fail(sqlite3_errcode(handle_), sqlite3_errmsg(handle_));
    std::string mode;
    wal_ = queryText(handle_, "PRAGMA journal_mode", mode) == SQLITE_OK && mode == "wal";
    const bool walFits = sizeLimitBelowSharedMemory() == 0;
    if (tables != "2" || roots != "2") {
      if (writable() && !wal_ && walFits && exec(handle_, "PRAGMA journal_mode = WAL") == SQLITE_OK) wal_ = true;
      if (exec(handle_, kSchema) != SQLITE_OK) return fail(sqlite3_errcode(handle_), sqlite3_errmsg(handle_));
    }
    needsWal_ = writable() && !wal_ && walFits;
    return true;
  }

  // The connection when `opened`, else why not.
  Opened result(bool opened) {
    Opened result;
    if (!opened) {
      result.error = std::move(error_);
      return result;
    }
    result.keysReused = writable() && keysReused(handle_);
    result.readOnly = writable() ? std::string() : readOnly_.empty() ? "the user may not write it" : readOnly_;
    result.needsWal = needsWal_;
    result.handle.reset(std::exchange(handle_, nullptr));
    result.folder = std::move(folder_);
    return result;
  }

 private:
  bool writable() const { return sqlite3_db_readonly(handle_, "main") != 1; }

  // Why this user may not write the database (with `content`: one that
  // holds something); empty when it may.
  std::string whyNotWritable(bool content) const {
    const int at = folder_.fd();
    if (::faccessat(at, folder_.name().c_str(), W_OK, AT_EACCESS) != 0 && deniedWrite(errno))
      return "the user may not write it";
    if (::faccessat(at, ".", W_OK, AT_EACCESS) != 0 && deniedWrite(errno))
      return "the user may not write its folder " + quotedName(folder_.path());
    if (rlim_t limit = sizeLimitBelowSharedMemory(); limit != 0 && content)
      return sizeLimitText(limit) + " leaves no room for its -shm file";
    return {};
  }

  int open(const std::string& name, int flags) {
    sqlite3_close(handle_);
    handle_ = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &handle_, flags | SQLITE_OPEN_FULLMUTEX, vfs_);
    if (rc == SQLITE_OK) sqlite3_busy_handler(handle_, waitForLock, nullptr);
    return rc;
  }

  // Read-only, as a file that nobody changes meanwhile: no lock file or log
  // is made or touched.
  int openAsItStands() {
    return open(fileUri(folder_.reach(folder_.name())) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  }

  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool fail(int code, std::string text) {
    // A database that is not there is said by why it could not be made.
    if (notMade_ && ::faccessat(folder_.fd(), folder_.name().c_str(), F_OK, 0) != 0)
      return refuse(describe(path_, SQLITE_CANTOPEN, "cannot be created", notMade_));
    // The system's words say why a file could not be used.
    int sysErr = handle_ ? sqlite3_system_errno(handle_) : 0;
    if ((code & 0xFF) != SQLITE_CANTOPEN && (code & 0xFF) != SQLITE_IOERR) sysErr = 0;
    struct stat st {};
    if (::fstatat(folder_.fd(), folder_.name().c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) sysErr = EISDIR;
    if (std::uint64_t limit = sizeLimitMet(folder_, code, sysErr); limit != 0)
      return refuse(describe(path_, code, sizeLimitText(limit) + " leaves no room for it", EFBIG));
    return refuse(describe(path_, code, std::move(text), sysErr));
  }

  std::string path_;
  PrivateFolder folder_;
  sqlite3* handle_ = nullptr;
  int notMade_ = 0;  // why a new database file could not be made
  std::string readOnly_;
  bool wal_ = false;
  bool needsWal_ = false;
  const char* vfs_ = nullptr;
  std::string error_;
};

}  // namespace

Opened open(const std::string& path) {
  Opening opening(path);
  bool opened = opening.findFolder() && opening.refuseFifos();
  if (opened) {
    atStep("checked");
    opening.makeFile();
    opened = opening.connect();
  }
  if (opened) {
    atStep("opened");
    opened = opening.check() && opening.makeSchema();
  }
  return opening.result(opened);
}

// "<path>: <reason>", the reason led by what the user can act on.
std::string describe(const std::string& path, int code, std::string text, int sysErr) {
  const char* kind = nullptr;
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      kind = "damaged";
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      kind = "busy, locked by another program";
      break;
    case SQLITE_READONLY:
      kind = "read-only";
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      kind = "no permission";
      break;
    case SQLITE_CANTOPEN:
      if (sysErr == EACCES || sysErr == EPERM) kind = "no permission";
      break;
    default:
      break;
  }
  if (sysErr != 0) text += std::string(" (") + std::strerror(sysErr) + ")";
  return path + ": " + (kind ? std::string(kind) + ": " : std::string()) + text;
}

int exec(sqlite3* handle, const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }

int queryText(sqlite3* handle, const char* sql, std::string& out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    out.clear();
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}


int switchToWal(sqlite3* handle) {
  std::string mode;
  return queryText(handle, "PRAGMA journal_mode = WAL", mode);
}

int rebuildKeys(sqlite3* handle, std::string& error) {
  exec(handle, "PRAGMA foreign_keys = OFF");
  int rc = exec(handle, "BEGIN IMMEDIATE");
  // Another program may have made the change meanwhile.
  if (rc == SQLITE_OK && keysReused(handle)) rc = exec(handle, kKeysUpgrade);
  if (rc == SQLITE_OK) rc = exec(handle, "COMMIT");
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(handle);
    exec(handle, "ROLLBACK");
  }
  exec(handle, "PRAGMA foreign_keys = ON");
  return rc;
}

std::uint64_t sizeLimitMet(const PrivateFolder& folder, int code, int sysErr) {
  if ((code & 0xFF) != SQLITE_IOERR && (code & 0xFF) != SQLITE_FULL) return 0;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  if (sysErr == EFBIG) return limit.rlim_cur;
  // SQLite keeps the system's error only until its next call.
  for (const char* suffix : {"", "-journal", "-wal"}) {
    struct stat st {};
    if (::fstatat(folder.fd(), (folder.name() + suffix).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
        static_cast<rlim_t>(st.st_size) >= limit.rlim_cur)
      return limit.rlim_cur;
  }
  return 0;
}

void stopWaiting() { gStopWaiting = true; }

void setOpenStepHook(OpenStepHook hook) { gStepHook = hook; }

}  // namespace platform::registry::database
