#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace kt9::host {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// Opens `path` with `flags` (SQLITE_OPEN_*) and waits up to `busyMs` for
// locks. Throws std::runtime_error naming the file.
SqliteDb OpenSqlite(const std::string& path, int flags, int busyMs);

// Throw std::runtime_error "<path>: <what>: <SQLite's words>".
[[noreturn]] void SqliteFail(sqlite3* db, const std::string& path, const std::string& what);
SqliteStatement SqlitePrepare(sqlite3* db, const std::string& path, const char* sql);
void SqliteExec(sqlite3* db, const std::string& path, const char* sql);

// The column as bytes (a BLOB or a text), empty for NULL.
std::string SqliteBytes(sqlite3_stmt* statement, int column);

}  // namespace kt9::host
