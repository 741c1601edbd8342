#pragma once
// The registry stand-in: both hives live in one SQLite database per user,
// quillomate/registry.db in the user's config folder (platform/user_folders.h),
// in a folder of its own that no other user may change; the database and its
// companions are opened in exactly the folder that was checked. Key and value
// names compare without regard to (ASCII) case and keep their first spelling;
// the default value has the empty name. Every write is one transaction.
// The SQLite layer under it is platform/registry_database.h.
//
// Opening the database writes nothing once it holds the schema, so a
// read-only database is read, and a writer's lock held by another process
// does not stop readers; what a database of an earlier version lacks is
// made by its first write. One that this user may not write (its file or
// its folder), or that a file-size limit leaves no room to use as usual, is
// read as it stands when its log is empty, its companions neither made nor
// touched; every write to it fails as read-only, saying why. A new database is made private to the user
// (0600); an existing one keeps its mode. A damaged one is neither read nor
// written. A lock is waited for briefly (kBusyWaitMilliseconds), never for
// long. The id of a deleted key is never given to another key. The
// connection is closed when the program ends, so that the database's -wal
// and -shm files go with the last program that uses it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Hive { CurrentUser, LocalMachine };

// How long a read or write waits for another process's lock before it fails.
inline constexpr int kBusyWaitMilliseconds = 2000;

enum class ValueType : std::uint32_t { String = 1, Binary = 3, Dword = 4 };

struct Value {
  ValueType type = ValueType::String;
  std::string data;  // REG_SZ without terminator; REG_DWORD as 4 little-endian bytes
};

// A handle on one key. Paths use backslashes; empty parts are ignored, so
// "Software\\A" and "\\Software\\A\\" name the same key (setSubkeyDefault
// alone refuses them).
class Key {
 public:
  static std::optional<Key> open(Hive hive, std::string_view path);
  static std::optional<Key> create(Hive hive, std::string_view path);

  std::optional<Key> openSubkey(std::string_view path) const;
  std::optional<Key> createSubkey(std::string_view path) const;

  // False once the key has been deleted (by any handle or process); a
  // handle on a deleted key never reaches a key made later.
  bool exists() const;

  std::optional<Value> value(std::string_view name) const;
  bool setValue(std::string_view name, const Value& value) const;
  bool setString(std::string_view name, std::string_view text) const;
  bool setDword(std::string_view name, std::uint32_t number) const;
  std::optional<std::string> string(std::string_view name) const;
  std::optional<std::uint32_t> dword(std::string_view name) const;
  bool deleteValue(std::string_view name) const;

  // The default value of a subkey, as the original registry's RegQueryValue
  // gives it: nullopt when the subkey is missing, empty text when the subkey
  // has no default value.
  std::optional<std::string> subkeyDefault(std::string_view subpath) const;
  // Sets the default value of a subkey, creating the keys on its path; false,
  // and nothing written, for a path with an empty part ("A\\\\B", "A\\").
  bool setSubkeyDefault(std::string_view subpath, std::string_view text) const;

  std::vector<std::string> subkeyNames() const;
  std::vector<std::string> valueNames() const;
  // Deletes the subkey with everything below it.
  bool deleteSubkey(std::string_view path) const;

  // Name of this key as first spelled, and its full path below the hive.
  std::string name() const;
  std::string path() const;
  Hive hive() const { return hive_; }

 private:
  Key(Hive hive, std::int64_t id) : hive_(hive), id_(id) {}
  Hive hive_;
  std::int64_t id_;
};

// Reads made while one of these lives (in any module of the process) share
// one read transaction of the database, so a reader of a few hundred values
// takes the database's locks once and sees one state of it. A write made
// meanwhile ends that transaction and a later read starts the next one.
class ReadTransaction {
 public:
  ReadTransaction();
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
};

// Writes made while one of these lives (from any module of the process) form
// one transaction: commit() keeps all of them, and none is kept when it is
// destroyed uncommitted or when one of them failed. Its first write takes
// the database's write lock (waiting briefly), and once a write has failed
// the later ones fail at once, so a busy database costs one wait. A database
// that cannot be opened or is read-only is known at once. One program thread
// at a time: writes of every thread join it. Nested ones join the outer one,
// which alone commits.
class WriteTransaction {
 public:
  WriteTransaction();
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  // No write inside has failed so far, and none is bound to.
  bool ok() const;
  bool commit();
  // Why a write or the commit failed or will fail ("<path>: <reason>");
  // empty while all is well.
  std::string error() const;

 private:
  bool outer_ = false;
  bool done_ = false;
  std::string error_;
};

// A value that every module of this process reads as if it were stored at
// keyPath, whatever the database holds there (nullopt: read as missing), and
// that is never written to the database: the IDE stand-in gives the expert
// its installation folder this way, as its installer would have stored it.
// The keys on the path open as if they existed; a write through them goes to
// the database, making the keys there. Setting it again replaces it.
void setOverlayValue(Hive hive, std::string_view keyPath, std::string_view name, std::optional<Value> value);
// Reads see the database again.
void clearOverlayValue(Hive hive, std::string_view keyPath, std::string_view name);

// Where the database lives for this process right now; empty when no folder
// can hold it (openError() says why).
std::string databasePath();
// Why the database cannot be opened ("<path>: <reason>"); empty when it is
// open or has not been tried yet. The reason begins with what the user can
// act on where that is known: "damaged", "busy, locked by another program",
// "read-only" or "no permission", then the database's and the system's own
// words.
std::string openError();
// Why the latest read or write of the database that failed did so, in the
// same form; empty when none has. A refusal that is no database error (a
// missing key, a path with an empty part) leaves it as it is.
std::string lastError();
// Opens the database unless it is open. A failed open is remembered (every
// call then fails at once) until this tries again: a database that was busy
// may be free now. False when it cannot be opened; openError() says why.
bool ensureOpen();
// Closes the connection so that the next call opens the database named by the
// environment afresh (tests point XDG_CONFIG_HOME at a temporary folder).
void reopen();

// From now on no read or write waits for another program's lock: one that
// would wait fails as busy, and a wait under way ends. For a program asked
// to stop; safe to call from a signal handler.
void stopWaiting();

}  // namespace platform::registry
