#pragma once
// The registry's SQLite layer: opens the database in the folder that was
// checked, through that folder's descriptor, with its companions beside it;
// makes the schema a new database lacks and says what an earlier version's
// database needs before its first write; waits briefly for another
// program's lock; and puts a failure in words. The key API (registry.cpp)
// runs its statements on the connection this opens.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/user_folders.h"

namespace platform::registry::database {

struct CloseConnection {
  void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// An open database, checked and holding the schema; or why not.
struct Opened {
  Connection handle;  // null when the database could not be opened
  std::string error;  // why not ("<path>: <reason>")
  // The folder holding the database's files, open as it was checked: the
  // connection names its companions through it, so it lives as long.
  PrivateFolder folder;
  std::string readOnly;     // why the database may not be written; empty when it may
  bool needsWal = false;    // the first write puts it in WAL mode
  bool keysReused = false;  // the first write rebuilds its keys table (rebuildKeys)
};

// Opens the database at `path` (absolute), making its folder and the file
// when missing. Opening writes nothing once the database holds the schema.
Opened open(const std::string& path);

// "<path>: <reason>", the reason led by what the user can act on (see
// registry::openError), with the system's words for `sysErr` when not 0.
std::string describe(const std::string& path, int code, std::string text, int sysErr);

int exec(sqlite3* handle, const char* sql);
// The first column of the first row of a query (empty for none), or the
// error code.
int queryText(sqlite3* handle, const char* sql, std::string& out);

// Puts the database in WAL mode, so that a writer stops no reader.
int switchToWal(sqlite3* handle);
// Rebuilds the keys table of an earlier version, which gave the id of the
// newest key again once it was deleted, keeping every key and value; waits
// for another program's lock as a write does. On failure `error` holds
// SQLite's words.
int rebuildKeys(sqlite3* handle, std::string& error);

// The file-size limit (ulimit -f) in bytes, when it is why a write failed
// with `code` and the system's `sysErr`: the system said so, or the
// database or a companion has grown to the limit; else 0.
std::uint64_t sizeLimitMet(const PrivateFolder& folder, int code, int sysErr);
// "the file-size limit (ulimit -f) of <limit> bytes"
std::string sizeLimitText(std::uint64_t limit);

// No lock is waited for from now on (see registry::stopWaiting).
void stopWaiting();

// For tests: called with the name of each step of an open as it is reached
// ("checked": the folder was checked and nothing is opened yet; "opened":
// the database file is open, nothing read from it and no companion opened).
using OpenStepHook = void (*)(const char* step);
void setOpenStepHook(OpenStepHook hook);

}  // namespace platform::registry::database
