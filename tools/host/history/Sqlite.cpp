/*
 * Wraps the SQLite C calls so that handles free themselves and failures become exceptions with the
 * file's path and SQLite's own message.
 */
#include "tools/host/history/Sqlite.h"

#include <stdexcept>

namespace kt9::host {

SqliteDb OpenSqlite(const std::string& path, int flags, int busyMs) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Owned before the check, because SQLite usually returns a handle even when opening fails, and
    // that handle holds the message and must be closed.
    SqliteDb db(raw);
    if (opened != SQLITE_OK) {
        SqliteFail(db.get(), path, "cannot open");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyMs);
    return db;
}

void SqliteFail(sqlite3* db, const std::string& path, const std::string& what) {
    // The handle is null only when SQLite could not allocate it.
    throw std::runtime_error(path + ": " + what + ": " +
                             (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

SqliteStatement SqlitePrepare(sqlite3* db, const std::string& path, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        SqliteFail(db, path, "cannot read or write the history");
    }
    return SqliteStatement(raw);
}

void SqliteExec(sqlite3* db, const std::string& path, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        SqliteFail(db, path, "cannot read or write the history");
    }
}

std::string SqliteBytes(sqlite3_stmt* statement, int column) {
    // The blob is fetched before its size, the order SQLite asks for; a zero-length blob comes
    // back as a null pointer.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr || size <= 0 ? std::string()
                                         : std::string(bytes, static_cast<std::size_t>(size));
}

}  // namespace kt9::host
