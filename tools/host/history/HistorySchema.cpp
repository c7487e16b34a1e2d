/*
 * Brings the history table of an SQLite file to its present form, whether the file is new, old or
 * current. MissingParts compares the file's columns and indexes with the lists below and returns
 * the SQL statements still needed. EnsureHistorySchema runs them in one transaction, so a file is
 * changed completely or not at all. A change to the table belongs both in kCreateTable and in
 * kAddedColumns, or new and old files will differ.
 */
#include "tools/host/history/HistorySchema.h"

#include "tools/host/history/Sqlite.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace kt9::host {
namespace {

// AUTOINCREMENT never reuses an id, even after old rows are deleted, so id order stays the order
// of insertion.
constexpr const char* kCreateTable =
    "CREATE TABLE history ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " saved_at TEXT NOT NULL,"
    " data_id INTEGER NOT NULL,"
    " record BLOB NOT NULL,"
    " unit TEXT NOT NULL DEFAULT 'unit',"
    " crc INTEGER)";

// Columns added since the first files, in the order they were added.
constexpr struct {
    const char* name;
    const char* add;
} kAddedColumns[] = {
    {"unit", "ALTER TABLE history ADD COLUMN unit TEXT NOT NULL DEFAULT 'unit'"},
    {"crc", "ALTER TABLE history ADD COLUMN crc INTEGER"},
};

constexpr const char* kFirstColumns[] = {"id", "saved_at", "data_id", "record"};

// Loading and export look rows up by unit; retention by time.
constexpr struct {
    const char* name;
    const char* create;
} kIndexes[] = {
    {"history_by_unit", "CREATE INDEX history_by_unit ON history (unit, data_id, id)"},
    {"history_by_time", "CREATE INDEX history_by_time ON history (saved_at)"},
};

std::set<std::string> Names(sqlite3* db, const std::string& path, const char* sql) {
    const SqliteStatement statement = SqlitePrepare(db, path, sql);
    std::set<std::string> names;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        names.insert(SqliteBytes(statement.get(), 0));
    }
    if (step != SQLITE_DONE) {
        SqliteFail(db, path, "cannot read the history table");
    }
    return names;
}

// The statements that bring the file up to date; none when it is.
std::vector<const char*> MissingParts(sqlite3* db, const std::string& path) {
    std::vector<const char*> missing;
    const auto columns = Names(db, path, "SELECT name FROM pragma_table_info('history')");
    if (columns.empty()) {
        missing.push_back(kCreateTable);
    } else {
        for (const char* column : kFirstColumns) {
            if (columns.count(column) == 0) {
                throw std::runtime_error(path + ": its \"history\" table has no column \"" +
                                         column + "\": not a history of kt9-host");
            }
        }
        for (const auto& added : kAddedColumns) {
            if (columns.count(added.name) == 0) {
                missing.push_back(added.add);
            }
        }
    }
    const auto indexes = Names(
        db, path, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'history'");
    // Indexes come after the columns because history_by_unit needs `unit`. A file with only the
    // first four columns and no indexes gets four statements: two ALTER TABLE, then two CREATE
    // INDEX.
    for (const auto& index : kIndexes) {
        if (indexes.count(index.name) == 0) {
            missing.push_back(index.create);
        }
    }
    return missing;
}

}  // namespace

void EnsureHistorySchema(sqlite3* db, const std::string& path) {
    if (MissingParts(db, path).empty()) {
        return;
    }
    // Asked again under the write lock: another process may have done it.
    SqliteExec(db, path, "BEGIN IMMEDIATE");
    try {
        for (const char* sql : MissingParts(db, path)) {
            SqliteExec(db, path, sql);
        }
        SqliteExec(db, path, "COMMIT");
    } catch (const std::exception&) {
        // Called directly, not through SqliteExec, so that a failing rollback cannot throw and
        // hide the first error.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace kt9::host
