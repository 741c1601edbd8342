#include "platform/registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/registry_database.h"
#include "platform/user_folders.h"

namespace platform::registry {
namespace {

using database::describe;
using database::exec;

// The ids of the hives' keys, as the schema makes them.
constexpr std::int64_t kCurrentUserRoot = 1;
constexpr std::int64_t kLocalMachineRoot = 2;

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
// What an existing database needs before this version writes it, made with
// its first write (opening writes nothing): the log mode that lets readers
// in while another program writes, and key ids that are never reused.
bool gNeedsWal = false;
bool gKeysReused = false;

// The folder holding the open connection's files, open as it was checked.
PrivateFolder gFolder;
// Why the open database may not be written; empty when it may.
std::string gReadOnly;

// Values given to this process alone (setOverlayValue), and the keys that
// only they hold: such a key's handle has a negative id, -(index + 1).
struct OverlayEntry {
  Hive hive;
  std::vector<std::string> key;
  std::string name;
  std::optional<Value> value;
};
std::vector<OverlayEntry> gOverlay;
struct OverlayKey {
  Hive hive;
  std::vector<std::string> parts;
};
std::vector<OverlayKey> gOverlayKeys;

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

// Caller holds gMutex. Notes a failed statement of the open connection; a
// write transaction it happened in is spoilt.
void noteError(sqlite3* handle, int code, const char* text = nullptr) {
  std::uint64_t limit = handle && !text ? database::sizeLimitMet(gFolder, code, sqlite3_system_errno(handle)) : 0;
  if (limit != 0)
    gLastError = describe(databasePath(), code, database::sizeLimitText(limit) + " leaves no room for the change", EFBIG);
  else if (handle)
    gLastError = describe(databasePath(), code, text ? text : sqlite3_errmsg(handle), 0);
  else
    gLastError = gOpenError.empty() ? databasePath() + ": not open" : gOpenError;
  if (gWriteScopes > 0 && !gWriteFailed) {
    gWriteFailed = true;
    gWriteError = gLastError;
  }
}

// Caller holds gMutex, outside any transaction. Makes the changes an
// existing database needs before its first write; each waits for another
// program's lock as a write does, and a failure fails the write.
int prepareForWrites(sqlite3* handle) {
  if (gNeedsWal) {
    int rc = database::switchToWal(handle);
    if (rc != SQLITE_OK) {
      noteError(handle, rc);
      return rc;
    }
    gNeedsWal = false;
  }
  if (gKeysReused) {
    std::string error;
    if (int rc = database::rebuildKeys(handle, error); rc != SQLITE_OK) {
      noteError(handle, rc, error.c_str());
      return rc;
    }
    gKeysReused = false;
  }
  return SQLITE_OK;
}

// Takes the write lock. SQLite begins a transaction on a read-only database
// too; the first write would fail.
int beginWrite(sqlite3* handle) {
  if (sqlite3_db_readonly(handle, "main") == 1) {
    noteError(handle, SQLITE_READONLY, gReadOnly.c_str());
    return SQLITE_READONLY;
  }
  if (int rc = prepareForWrites(handle); rc != SQLITE_OK) return rc;
  int rc = exec(handle, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) noteError(handle, rc);
  return rc;
}

void endRead(sqlite3* handle);

// Caller holds gMutex.
void closeConnection() {
  finalizeStatements();
  if (gDb) {
    endRead(gDb);
    if (gInWrite) exec(gDb, "ROLLBACK");
    sqlite3_close(gDb);
  }
  gDb = nullptr;
  gInWrite = false;
  gReadOnly.clear();
  gFolder = PrivateFolder();
}

// The connection is closed when the program ends: the last one to close
// folds the log into the database and removes its -wal and -shm files.
void closeAtExit() {
  std::lock_guard lock(gMutex);
  closeConnection();
}

// Caller holds gMutex.
void closeWhenTheProgramEnds() {
  static bool registered = false;
  if (!registered) registered = std::atexit(closeAtExit) == 0;
}

// Opens the database, checks it and makes the schema when it lacks it.
// Caller holds gMutex.
void openDatabase() {
  std::string path = databasePath();
  if (path.empty()) {
    gOpenError = "no folder can hold it: " + configFolder().error;
    gOpenFailed = true;
    return;
  }
  database::Opened opened = database::open(path);
  if (!opened.handle) {
    gOpenError = std::move(opened.error);
    gOpenFailed = true;
    return;
  }
  gDb = opened.handle.release();
  gFolder = std::move(opened.folder);
  gReadOnly = std::move(opened.readOnly);
  gNeedsWal = opened.needsWal;
  gKeysReused = opened.keysReused;
  closeWhenTheProgramEnds();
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

using Parts = std::vector<std::string_view>;

std::optional<std::int64_t> walk(sqlite3* handle, std::int64_t from, const Parts& parts) {
  if (!keyExists(handle, from)) return std::nullopt;
  std::int64_t id = from;
  for (std::string_view part : parts) {
    auto child = findChild(handle, id, part);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

std::optional<std::int64_t> walk(sqlite3* handle, std::int64_t from, std::string_view path) {
  return walk(handle, from, splitPath(path));
}

// Caller holds an open write transaction.
std::optional<std::int64_t> walkCreating(sqlite3* handle, std::int64_t from, const Parts& parts) {
  if (!keyExists(handle, from)) return std::nullopt;
  std::int64_t id = from;
  for (std::string_view part : parts) {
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

std::optional<std::int64_t> walkCreating(sqlite3* handle, std::int64_t from, std::string_view path) {
  return walkCreating(handle, from, splitPath(path));
}

std::optional<Value> readValue(sqlite3* handle, std::int64_t key, std::string_view name) {
  Statement s(handle, "SELECT type, data FROM reg_values WHERE key = ? AND name = ?");
  if (s.bind(1, key).bind(2, name).step() != SQLITE_ROW) return std::nullopt;
  return Value{static_cast<ValueType>(s.integer(0)), s.text(1)};
}

bool writeValue(sqlite3* handle, std::int64_t key, std::string_view name, const Value& v) {
  // The value already stored stays as it is: rewriting it would change no
  // reading, but would change its row (a text another tool stored would
  // become a blob).
  if (auto old = readValue(handle, key, name); old && old->type == v.type && old->data == v.data) return true;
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

// Names compare as the database compares them (NOCASE: ASCII letters).
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool lessName(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

// `prefix` is the start of `parts`, or all of it.
template <typename A, typename B>
bool startsWith(const std::vector<A>& parts, const std::vector<B>& prefix) {
  if (prefix.size() > parts.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!sameName(parts[i], prefix[i])) return false;
  return true;
}

bool isOverlayKey(std::int64_t id) { return id < 0; }

const OverlayKey& overlayKey(std::int64_t id) { return gOverlayKeys[static_cast<std::size_t>(-id - 1)]; }

Parts partsView(const std::vector<std::string>& parts) { return Parts(parts.begin(), parts.end()); }

// Caller holds gMutex (as for every function below).
bool overlayIn(Hive hive) {
  return std::any_of(gOverlay.begin(), gOverlay.end(), [&](const OverlayEntry& e) { return e.hive == hive; });
}

// An overlay value that lies at or below the key of these parts.
const OverlayEntry* overlayBelow(Hive hive, const std::vector<std::string>& parts) {
  for (const OverlayEntry& e : gOverlay)
    if (e.hive == hive && startsWith(e.key, parts)) return &e;
  return nullptr;
}

std::int64_t overlayKeyId(Hive hive, const std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < gOverlayKeys.size(); ++i)
    if (gOverlayKeys[i].hive == hive && gOverlayKeys[i].parts.size() == parts.size() && startsWith(gOverlayKeys[i].parts, parts))
      return -static_cast<std::int64_t>(i) - 1;
  gOverlayKeys.push_back({hive, parts});
  return -static_cast<std::int64_t>(gOverlayKeys.size());
}

// The names on the path of a key, from below the hive; nullopt for a key
// that is gone.
std::optional<std::vector<std::string>> partsOf(sqlite3* handle, std::int64_t id) {
  if (isOverlayKey(id)) return overlayKey(id).parts;
  std::vector<std::string> parts;
  while (id != kCurrentUserRoot && id != kLocalMachineRoot) {
    Statement s(handle, "SELECT parent, name FROM reg_keys WHERE id = ?");
    if (s.bind(1, id).step() != SQLITE_ROW) return std::nullopt;
    parts.insert(parts.begin(), s.text(1));
    id = s.integer(0);
  }
  return parts;
}

// The stored key a handle stands for, when there is one.
std::optional<std::int64_t> storedKey(sqlite3* handle, Hive hive, std::int64_t id) {
  if (!isOverlayKey(id)) return keyExists(handle, id) ? std::optional(id) : std::nullopt;
  return walk(handle, rootOf(hive), partsView(overlayKey(id).parts));
}

// The same, made on its path where missing. Caller holds an open write
// transaction.
std::optional<std::int64_t> storedKeyCreating(sqlite3* handle, Hive hive, std::int64_t id) {
  if (!isOverlayKey(id)) return keyExists(handle, id) ? std::optional(id) : std::nullopt;
  return walkCreating(handle, rootOf(hive), partsView(overlayKey(id).parts));
}

// The subkey at `path` below a key: stored, or held by the overlay.
std::optional<std::int64_t> openBelow(sqlite3* handle, Hive hive, std::int64_t id, std::string_view path) {
  if (!isOverlayKey(id)) {
    if (auto found = walk(handle, id, path)) return found;
    if (!overlayIn(hive)) return std::nullopt;
  }
  auto parts = partsOf(handle, id);
  if (!parts) return std::nullopt;
  std::size_t known = parts->size();
  for (std::string_view part : splitPath(path)) parts->emplace_back(part);
  if (isOverlayKey(id))
    if (auto found = walk(handle, rootOf(hive), partsView(*parts))) return found;
  const OverlayEntry* e = overlayBelow(hive, *parts);
  if (!e) return std::nullopt;
  // The names below the key keep the overlay's spelling.
  for (std::size_t i = known; i < parts->size(); ++i) (*parts)[i] = e->key[i];
  return overlayKeyId(hive, *parts);
}

// The overlay's entry for a value of a key, when it has one.
const OverlayEntry* overlayValue(sqlite3* handle, Hive hive, std::int64_t id, std::string_view name) {
  bool any = std::any_of(gOverlay.begin(), gOverlay.end(),
                         [&](const OverlayEntry& e) { return e.hive == hive && sameName(e.name, name); });
  if (!any) return nullptr;
  auto parts = partsOf(handle, id);
  if (!parts) return nullptr;
  for (const OverlayEntry& e : gOverlay)
    if (e.hive == hive && sameName(e.name, name) && e.key.size() == parts->size() && startsWith(e.key, *parts))
      return &e;
  return nullptr;
}

std::optional<Value> readKeyValue(sqlite3* handle, Hive hive, std::int64_t id, std::string_view name) {
  if (const OverlayEntry* e = overlayValue(handle, hive, id, name)) return e->value;
  auto stored = isOverlayKey(id) ? storedKey(handle, hive, id) : std::optional(id);
  if (!stored) return std::nullopt;
  return readValue(handle, *stored, name);
}

}  // namespace

void setOverlayValue(Hive hive, std::string_view keyPath, std::string_view name, std::optional<Value> value) {
  std::lock_guard lock(gMutex);
  std::vector<std::string> key;
  for (std::string_view part : splitPath(keyPath)) key.emplace_back(part);
  for (OverlayEntry& e : gOverlay) {
    if (e.hive == hive && sameName(e.name, name) && e.key.size() == key.size() && startsWith(e.key, key)) {
      e.value = std::move(value);
      return;
    }
  }
  gOverlay.push_back({hive, std::move(key), std::string(name), std::move(value)});
}

void clearOverlayValue(Hive hive, std::string_view keyPath, std::string_view name) {
  std::lock_guard lock(gMutex);
  Parts key = splitPath(keyPath);
  std::erase_if(gOverlay, [&](const OverlayEntry& e) {
    return e.hive == hive && sameName(e.name, name) && e.key.size() == key.size() && startsWith(e.key, key);
  });
}

std::string databasePath() {
  std::string folder = configFolder().path;
  if (folder.empty()) return {};
  // The root's files are "/name", not "//name".
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/quillomate/registry.db";
}

void reopen() {
  std::lock_guard lock(gMutex);
  closeConnection();
  gOpenFailed = false;
  gOpenError.clear();
  gLastError.clear();
}

void stopWaiting() { database::stopWaiting(); }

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
    noteError(handle, SQLITE_READONLY, gReadOnly.c_str());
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
  auto id = openBelow(handle, hive_, id_, path);
  if (!id) return std::nullopt;
  return Key(hive_, *id);
}

std::optional<Key> Key::createSubkey(std::string_view path) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  // A key that is there already needs no write lock.
  if (auto id = openBelow(handle, hive_, id_, path)) return Key(hive_, *id);
  WriteScope tx(handle);
  if (!tx.ok()) return std::nullopt;
  auto base = storedKeyCreating(handle, hive_, id_);
  auto id = base ? walkCreating(handle, *base, path) : std::nullopt;
  if (!id || !tx.commit()) return std::nullopt;
  return Key(hive_, *id);
}

bool Key::exists() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return false;
  if (isOverlayKey(id_) && overlayBelow(hive_, overlayKey(id_).parts)) return true;
  return storedKey(handle, hive_, id_).has_value();
}

std::optional<Value> Key::value(std::string_view name) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  return readKeyValue(handle, hive_, id_, name);
}

bool Key::setValue(std::string_view name, const Value& value) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok()) return false;
  auto id = storedKeyCreating(handle, hive_, id_);
  return id && writeValue(handle, *id, name, value) && tx.commit();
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
  auto id = storedKey(handle, hive_, id_);
  if (!id) return false;
  Statement s(handle, "DELETE FROM reg_values WHERE key = ? AND name = ?");
  if (s.bind(1, *id).bind(2, name).step() != SQLITE_DONE || sqlite3_changes(handle) == 0) return false;
  return tx.commit();
}

std::optional<std::string> Key::subkeyDefault(std::string_view subpath) const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return std::nullopt;
  auto id = openBelow(handle, hive_, id_, subpath);
  if (!id) return std::nullopt;
  auto v = readKeyValue(handle, hive_, *id, "");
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
  auto base = storedKeyCreating(handle, hive_, id_);
  auto id = base ? walkCreating(handle, *base, subpath) : std::nullopt;
  if (!id) return false;
  return writeValue(handle, *id, "", Value{ValueType::String, std::string(text)}) && tx.commit();
}

namespace {

// The names a query of one key id gives, for the stored key behind `id`.
std::vector<std::string> storedNames(sqlite3* handle, Hive hive, std::int64_t id, const char* query) {
  std::vector<std::string> names;
  auto stored = isOverlayKey(id) ? storedKey(handle, hive, id) : std::optional(id);
  if (!stored) return names;
  Statement s(handle, query);
  s.bind(1, *stored);
  while (s.step() == SQLITE_ROW) names.push_back(s.text(0));
  return names;
}

}  // namespace

std::vector<std::string> Key::subkeyNames() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return {};
  auto names = storedNames(handle, hive_, id_, "SELECT name FROM reg_keys WHERE parent = ? ORDER BY name");
  if (!overlayIn(hive_)) return names;
  auto parts = partsOf(handle, id_);
  if (!parts) return names;
  for (const OverlayEntry& e : gOverlay) {
    if (e.hive != hive_ || e.key.size() <= parts->size() || !startsWith(e.key, *parts)) continue;
    const std::string& child = e.key[parts->size()];
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, child); }))
      names.push_back(child);
  }
  std::sort(names.begin(), names.end(), lessName);
  return names;
}

std::vector<std::string> Key::valueNames() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  if (!handle) return {};
  auto names = storedNames(handle, hive_, id_, "SELECT name FROM reg_values WHERE key = ? ORDER BY name");
  if (!overlayIn(hive_)) return names;
  auto parts = partsOf(handle, id_);
  if (!parts) return names;
  for (const OverlayEntry& e : gOverlay) {
    if (e.hive != hive_ || e.key.size() != parts->size() || !startsWith(e.key, *parts)) continue;
    auto at = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, e.name); });
    if (!e.value && at != names.end())
      names.erase(at);
    else if (e.value && at == names.end())
      names.push_back(e.name);
  }
  std::sort(names.begin(), names.end(), lessName);
  return names;
}

bool Key::deleteSubkey(std::string_view path) const {
  if (splitPath(path).empty()) return false;
  std::lock_guard lock(gMutex);
  sqlite3* handle = db();
  WriteScope tx(handle);
  if (!tx.ok()) return false;
  auto base = storedKey(handle, hive_, id_);
  auto id = base ? walk(handle, *base, path) : std::nullopt;
  if (!id) return false;
  Statement s(handle, "DELETE FROM reg_keys WHERE id = ?");
  if (s.bind(1, *id).step() != SQLITE_DONE) return false;
  return tx.commit();
}

std::string Key::name() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  auto parts = handle ? partsOf(handle, id_) : std::nullopt;
  if (!parts) return {};
  if (parts->empty()) return id_ == kCurrentUserRoot ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  return parts->back();
}

std::string Key::path() const {
  std::lock_guard lock(gMutex);
  sqlite3* handle = readDb();
  auto parts = handle ? partsOf(handle, id_) : std::nullopt;
  std::string result;
  if (!parts) return result;
  for (const std::string& part : *parts) result += (result.empty() ? "" : "\\") + part;
  return result;
}

}  // namespace platform::registry
