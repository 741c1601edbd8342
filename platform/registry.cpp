#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::registry {
namespace {

constexpr std::int64_t kCurrentUserRoot = 1;
constexpr std::int64_t kLocalMachineRoot = 2;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY,"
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

std::mutex gMutex;
sqlite3* gDb = nullptr;
bool gOpenFailed = false;
std::string gOpenError;
std::string gLastError;
// The live WriteTransaction objects, and whether the connection is inside the
// transaction they share (its first write begins it); a read or write that
// fails while one lives spoils it.
int gWriteScopes = 0;
bool gInWrite = false;
bool gWriteFailed = false;
std::string gWriteError;
// Live ReadTransaction objects, and whether the connection is inside the read
// transaction they share (it begins with the first read after a write).
int gReadScopes = 0;
bool gInRead = false;

// Prepared statements of the open connection, by their SQL text (the texts
// are literals, so their addresses identify them). A reader of the settings
// runs a few hundred queries of a handful of kinds.
struct CachedStatement {
  const char* sql;
  sqlite3_stmt* stmt;
  bool inUse;
};
std::vector<CachedStatement> gStatements;

void finalizeStatements() {
  for (CachedStatement& c : gStatements) sqlite3_finalize(c.stmt);
  gStatements.clear();
}

void makeDirectories(const std::string& dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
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

// Caller holds gMutex. Notes a failed statement of the open connection; a
// write transaction it happened in is spoilt.
void noteError(sqlite3* handle, int code, const char* text = nullptr) {
  gLastError = handle ? describe(databasePath(), code, text ? text : sqlite3_errmsg(handle), 0)
                      : (gOpenError.empty() ? databasePath() + ": not open" : gOpenError);
  if (gWriteScopes > 0 && !gWriteFailed) {
    gWriteFailed = true;
    gWriteError = gLastError;
  }
}

int exec(sqlite3* handle, const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }

// Takes the write lock. SQLite begins a transaction on a read-only database
// too; the first write would fail.
int beginWrite(sqlite3* handle) {
  if (sqlite3_db_readonly(handle, "main") == 1) {
    noteError(handle, SQLITE_READONLY, "the user may not write it");
    return SQLITE_READONLY;
  }
  int rc = exec(handle, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) noteError(handle, rc);
  return rc;
}

// The first column of the first row of a query, or the error code.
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

// Opens the database, checks it and makes the schema when it lacks it.
// Caller holds gMutex.
void openDatabase() {
  std::string path = databasePath();
  makeDirectories(path.substr(0, path.rfind('/')));
  // A new database is private to the user; an existing one keeps its mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);

  sqlite3* handle = nullptr;
  auto fail = [&](int code, std::string text) {
    // The system's words say why a file could not be used.
    int sysErr = handle ? sqlite3_system_errno(handle) : 0;
    if ((code & 0xFF) != SQLITE_CANTOPEN && (code & 0xFF) != SQLITE_IOERR) sysErr = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sysErr = EISDIR;
    gOpenError = describe(path, code, std::move(text), sysErr);
    sqlite3_close(handle);
    gOpenFailed = true;
  };
  auto open = [&](const std::string& name, int flags) {
    sqlite3_close(handle);
    handle = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &handle, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) sqlite3_busy_timeout(handle, kBusyWaitMilliseconds);
    return rc;
  };
  // A file this user may not write, with no log beside it, is read as a
  // file that does not change: a read-only connection of the usual kind would
  // leave a lock file of this mode (0444) behind, which would keep the
  // database read-only once its own mode allows writing again.
  auto exists = [&](const char* suffix) { return ::access((path + suffix).c_str(), F_OK) == 0; };
  bool readOnlyFile = ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0 &&
                      (errno == EACCES || errno == EROFS || errno == EPERM);
  int rc = readOnlyFile && !exists("-wal") && !exists("-shm") && !exists("-journal")
               ? open(fileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)
               // Without write permission SQLite opens the file read-only by itself.
               : open(path, SQLITE_OPEN_READWRITE);
  if (rc != SQLITE_OK) return fail(rc, handle ? sqlite3_errmsg(handle) : "out of memory");

  // The whole file is checked (it is small): a damaged one is neither read
  // nor written.
  std::string check;
  rc = queryText(handle, "PRAGMA quick_check(1)", check);
  if ((rc & 0xFF) == SQLITE_READONLY && sqlite3_db_readonly(handle, "main") == 1) {
    // A read-only database whose folder takes no lock files of this user: it
    // is read as a file that nobody changes meanwhile.
    rc = open(fileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (rc == SQLITE_OK) rc = queryText(handle, "PRAGMA quick_check(1)", check);
  }
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(handle));
  if (check != "ok") return fail(SQLITE_CORRUPT, "the database's check reports: " + check);

  exec(handle, "PRAGMA foreign_keys = ON");
  std::string tables;
  rc = queryText(handle,
                 "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('reg_keys', 'reg_values')",
                 tables);
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(handle));
  std::string roots;
  if (tables == "2" &&
      queryText(handle, "SELECT COUNT(*) FROM reg_keys WHERE id IN (1, 2) AND parent IS NULL", roots) != SQLITE_OK)
    return fail(sqlite3_errcode(handle), sqlite3_errmsg(handle));
  if (sqlite3_db_readonly(handle, "main") != 1) {
    // Readers of a WAL database are not blocked by a writer. Only a database
    // not in WAL mode yet needs the change (and its lock).
    std::string mode;
    if (queryText(handle, "PRAGMA journal_mode", mode) == SQLITE_OK && mode != "wal")
      exec(handle, "PRAGMA journal_mode = WAL");
  }
  if (tables != "2" || roots != "2") {
    if (exec(handle, kSchema) != SQLITE_OK) return fail(sqlite3_errcode(handle), sqlite3_errmsg(handle));
  }
  gDb = handle;
}

// Returns the open connection, or null when the database can't be opened.
// Caller holds gMutex.
sqlite3* db() {
  if (!gDb && !gOpenFailed) openDatabase();
  return gDb;
}

// Caller holds gMutex. Reads inside a ReadTransaction's life run in one
// transaction.
sqlite3* readDb() {
  sqlite3* handle = db();
  if (handle && gReadScopes > 0 && !gInRead && !gInWrite) gInRead = exec(handle, "BEGIN") == SQLITE_OK;
  return handle;
}

// Caller holds gMutex.
void endRead(sqlite3* handle) {
  if (!gInRead) return;
  gInRead = false;
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
}

class Statement {
 public:
  Statement(sqlite3* handle, const char* sql) : handle_(handle) {
    if (!handle) return;
    for (CachedStatement& c : gStatements) {
      if (c.sql == sql && !c.inUse) {
        c.inUse = true;
        cached_ = &c - gStatements.data();
        stmt_ = c.stmt;
        return;
      }
    }
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt_, nullptr) != SQLITE_OK) return;
    gStatements.push_back({sql, stmt_, true});
    cached_ = gStatements.size() - 1;
  }
  ~Statement() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    gStatements[cached_].inUse = false;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int i, std::int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& bind(int i, std::string_view text) {
    if (stmt_) sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindBlob(int i, std::string_view bytes) {
    if (stmt_) sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    int rc = stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) noteError(handle_, stmt_ ? rc : (handle_ ? sqlite3_errcode(handle_) : rc));
    return rc;
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }

 private:
  sqlite3* handle_;
  sqlite3_stmt* stmt_ = nullptr;
  std::size_t cached_ = 0;
};

// One write: a transaction of its own, rolled back unless committed, or a
// part of the WriteTransaction that lives.
class WriteScope {
 public:
  explicit WriteScope(sqlite3* handle) : db_(handle) {
    if (gWriteScopes > 0) {
      // Part of the WriteTransaction that lives: its first write takes the
      // lock; once one failed, nothing more is written.
      joined_ = true;
      if (gWriteFailed) return;
      if (!handle) {
        noteError(nullptr, SQLITE_CANTOPEN);
        return;
      }
      if (!gInWrite) {
        endRead(handle);
        if (beginWrite(handle) != SQLITE_OK) return;
        gInWrite = true;
      }
      active_ = true;
      return;
    }
    if (!handle) {
      noteError(nullptr, SQLITE_CANTOPEN);
      return;
    }
    endRead(handle);
    active_ = beginWrite(handle) == SQLITE_OK;
  }
  ~WriteScope() {
    if (active_ && !joined_) exec(db_, "ROLLBACK");
  }
  bool ok() const { return active_; }
  bool commit() {
    if (!active_) return false;
    active_ = false;
    if (joined_) return !gWriteFailed;
    int rc = exec(db_, "COMMIT");
    if (rc == SQLITE_OK) return true;
    noteError(db_, rc);
    exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool joined_ = false;
  bool active_ = false;
};

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool keyExists(sqlite3* handle, std::int64_t id) {
  Statement s(handle, "SELECT 1 FROM reg_keys WHERE id = ?");
  return s.bind(1, id).step() == SQLITE_ROW;
}

std::optional<std::int64_t> findChild(sqlite3* handle, std::int64_t parent, std::string_view name) {
  Statement s(handle, "SELECT id FROM reg_keys WHERE parent = ? AND name = ?");
  if (s.bind(1, parent).bind(2, name).step() == SQLITE_ROW) return s.integer(0);
  return std::nullopt;
}

std::optional<std::int64_t> walk(sqlite3* handle, std::int64_t from, std::string_view path) {
  if (!keyExists(handle, from)) return std::nullopt;
  std::int64_t id = from;
  for (std::string_view part : splitPath(path)) {
    auto child = findChild(handle, id, part);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// Caller holds an open write transaction.
std::optional<std::int64_t> walkCreating(sqlite3* handle, std::int64_t from, std::string_view path) {
  if (!keyExists(handle, from)) return std::nullopt;
  std::int64_t id = from;
  for (std::string_view part : splitPath(path)) {
    auto child = findChild(handle, id, part);
    if (!child) {
      Statement ins(handle, "INSERT INTO reg_keys(parent, name) VALUES(?, ?)");
      if (ins.bind(1, id).bind(2, part).step() != SQLITE_DONE) return std::nullopt;
      child = sqlite3_last_insert_rowid(handle);
    }
    id = *child;
  }
  return id;
}

std::optional<Value> readValue(sqlite3* handle, std::int64_t key, std::string_view name) {
  Statement s(handle, "SELECT type, data FROM reg_values WHERE key = ? AND name = ?");
  if (s.bind(1, key).bind(2, name).step() != SQLITE_ROW) return std::nullopt;
  return Value{static_cast<ValueType>(s.integer(0)), s.text(1)};
}

bool writeValue(sqlite3* handle, std::int64_t key, std::string_view name, const Value& v) {
  // Keep the first spelling of an existing name.
  Statement upd(handle, "UPDATE reg_values SET type = ?, data = ? WHERE key = ? AND name = ?");
  upd.bind(1, static_cast<std::int64_t>(v.type)).bindBlob(2, v.data).bind(3, key).bind(4, name);
  if (upd.step() != SQLITE_DONE) return false;
  if (sqlite3_changes(handle) > 0) return true;
  Statement ins(handle, "INSERT INTO reg_values(key, name, type, data) VALUES(?, ?, ?, ?)");
  ins.bind(1, key).bind(2, name).bind(3, static_cast<std::int64_t>(v.type)).bindBlob(4, v.data);
  return ins.step() == SQLITE_DONE;
}

std::int64_t rootOf(Hive hive) { return hive == Hive::CurrentUser ? kCurrentUserRoot : kLocalMachineRoot; }

std::string dwordBytes(std::uint32_t n) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string databasePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/quillomate/registry.db";
}

void reopen() {
  std::lock_guard lock(gMutex);
  finalizeStatements();
  if (gDb) {
    endRead(gDb);
    if (gInWrite) exec(gDb, "ROLLBACK");
    sqlite3_close(gDb);
  }
  gDb = nullptr;
  gOpenFailed = false;
  gOpenError.clear();
  gLastError.clear();
  gInWrite = false;
}

std::string openError() {
  std::lock_guard lock(gMutex);
  return gOpenError;
}

std::string lastError() {
  std::lock_guard lock(gMutex);
  return gLastError;
}

bool ensureOpen() {
  std::lock_guard lock(gMutex);
  if (!gDb) {
    gOpenFailed = false;
    gOpenError.clear();
  }
  return db() != nullptr;
}

WriteTransaction::WriteTransaction() {
  std::lock_guard lock(gMutex);
  if (gWriteScopes++ > 0) return;  // joins the outer one
  outer_ = true;
  gWriteFailed = false;
  gWriteError.clear();
  // What needs no lock is known at once; the lock is taken by the first
  // write, so that nothing holds it before there is something to write.
  sqlite3* handle = db();
  if (!handle) {
    noteError(nullptr, SQLITE_CANTOPEN);
  } else if (sqlite3_db_readonly(handle, "main") == 1) {
    noteError(handle, SQLITE_READONLY, "the user may not write it");
  }
}

WriteTransaction::~WriteTransaction() {
  std::lock_guard lock(gMutex);
  --gWriteScopes;
  if (!outer_ || !gInWrite) return;
  gInWrite = false;
  if (gDb) exec(gDb, "ROLLBACK");
}

bool WriteTransaction::ok() const {
  std::lock_guard lock(gMutex);
  return error_.empty() && !gWriteFailed;
}

bool WriteTransaction::commit() {
  std::lock_guard lock(gMutex);
  if (!outer_) return !gWriteFailed;
  if (done_) return false;
  done_ = true;
  if (gWriteFailed) {
    error_ = gWriteError;
    if (gInWrite) exec(gDb, "ROLLBACK");
    gInWrite = false;
    return false;
  }
  if (!gInWrite) return true;  // nothing was written
  gInWrite = false;
  int rc = exec(gDb, "COMMIT");
  if (rc == SQLITE_OK) return true;
  noteError(gDb, rc);
  error_ = gLastError;
  exec(gDb, "ROLLBACK");
  return false;
}

std::string WriteTransaction::error() const {
  std::lock_guard lock(gMutex);
  if (!error_.empty()) return error_;
  return gWriteFailed ? gWriteError : std::string();
}

ReadTransaction::ReadTransaction() {
  std::lock_guard lock(gMutex);
  ++gReadScopes;
}

ReadTransaction::~ReadTransaction() {
  std::lock_guard lock(gMutex);
  if (--gReadScopes == 0 && gDb && !gInWrite) endRead(gDb);
}

std::optional<Key> Key::open(Hive hive, std::string_view path) {
  return Key(hive, rootOf(hive)).openSubkey(path);
}

std::optional<Key> Key::create(Hive hive, std::string_view path) {
  return Key(hive, rootOf(hive)).createSubkey(path);
}

std::optional<Key> Key::openSubkey(std::string_view path) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  auto id = walk(handle, id_, path);
  if (!id) return std::nullopt;
  return Key(hive_, *id);
}

std::optional<Key> Key::createSubkey(std::string_view path) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  // A key that is there already needs no write lock.
  if (auto id = walk(handle, id_, path)) return Key(hive_, *id);
  WriteScope tx(handle);
  if (!tx.ok()) return std::nullopt;
  auto id = walkCreating(handle, id_, path);
  if (!id || !tx.commit()) return std::nullopt;
  return Key(hive_, *id);
}

bool Key::exists() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  return handle && keyExists(handle, id_);
}

std::optional<Value> Key::value(std::string_view name) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  return readValue(handle, id_, name);
}

bool Key::setValue(std::string_view name, const Value& value) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok() || !keyExists(handle, id_)) return false;
  return writeValue(handle, id_, name, value) && tx.commit();
}

bool Key::setString(std::string_view name, std::string_view text) const {
  return setValue(name, Value{ValueType::String, std::string(text)});
}

bool Key::setDword(std::string_view name, std::uint32_t number) const {
  return setValue(name, Value{ValueType::Dword, dwordBytes(number)});
}

std::optional<std::string> Key::string(std::string_view name) const {
  auto v = value(name);
  if (!v || v->type != ValueType::String) return std::nullopt;
  return v->data;
}

std::optional<std::uint32_t> Key::dword(std::string_view name) const {
  auto v = value(name);
  if (!v || v->type != ValueType::Dword || v->data.size() != 4) return std::nullopt;
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
  return n;
}

bool Key::deleteValue(std::string_view name) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok()) return false;
  Statement s(handle, "DELETE FROM reg_values WHERE key = ? AND name = ?");
  if (s.bind(1, id_).bind(2, name).step() != SQLITE_DONE || sqlite3_changes(handle) == 0) return false;
  return tx.commit();
}

std::optional<std::string> Key::subkeyDefault(std::string_view subpath) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  auto id = walk(handle, id_, subpath);
  if (!id) return std::nullopt;
  auto v = readValue(handle, *id, "");
  if (!v) return std::string();
  if (v->type != ValueType::String) return std::nullopt;
  return v->data;
}

bool Key::setSubkeyDefault(std::string_view subpath, std::string_view text) const {
  // Skipping an empty part would write the value somewhere the caller did
  // not name: "Settings\" + "" + "\General" is not "Settings\General".
  auto separators = static_cast<std::size_t>(std::count(subpath.begin(), subpath.end(), '\\'));
  if (!subpath.empty() && splitPath(subpath).size() != separators + 1) return false;
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok()) return false;
  auto id = walkCreating(handle, id_, subpath);
  if (!id) return false;
  return writeValue(handle, *id, "", Value{ValueType::String, std::string(text)}) && tx.commit();
}

std::vector<std::string> Key::subkeyNames() const {
  std::lock_guard lock(gMutex);
  std::vector<std::string> names;
  Statement s(readDb(), "SELECT name FROM reg_keys WHERE parent = ? ORDER BY name");
  s.bind(1, id_);
  while (s.step() == SQLITE_ROW) names.push_back(s.text(0));
  return names;
}

std::vector<std::string> Key::valueNames() const {
  std::lock_guard lock(gMutex);
  std::vector<std::string> names;
  Statement s(readDb(), "SELECT name FROM reg_values WHERE key = ? ORDER BY name");
  s.bind(1, id_);
  while (s.step() == SQLITE_ROW) names.push_back(s.text(0));
  return names;
}

bool Key::deleteSubkey(std::string_view path) const {
  if (splitPath(path).empty()) return false;
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok()) return false;
  auto id = walk(handle, id_, path);
  if (!id) return false;
  Statement s(handle, "DELETE FROM reg_keys WHERE id = ?");
  if (s.bind(1, *id).step() != SQLITE_DONE) return false;
  return tx.commit();
}

std::string Key::name() const {
  std::lock_guard lock(gMutex);
  Statement s(readDb(), "SELECT name FROM reg_keys WHERE id = ?");
  if (s.bind(1, id_).step() != SQLITE_ROW) return {};
  return s.text(0);
}

std::string Key::path() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  std::string result;
  std::int64_t id = id_;
  while (id != kCurrentUserRoot && id != kLocalMachineRoot) {
    Statement s(handle, "SELECT parent, name FROM reg_keys WHERE id = ?");
    if (s.bind(1, id).step() != SQLITE_ROW) return {};
    result = result.empty() ? s.text(1) : s.text(1) + "\\" + result;
    id = s.integer(0);
  }
  return result;
}

}  // namespace platform::registry
