/*
 * Stores device records in one SQLite table and reads back the newest for a data id. The
 * constructor opens the file and makes sure the table exists, so Save and Newest can rely on both.
 * Each call prepares its own statement and finalizes it on return, which leaves none open when the
 * database is closed. Failures go through Fail, which turns SQLite's last message into an
 * exception.
 */
#include "tools/host/HistoryStore.h"

#include "tools/common/LocalTimeText.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kt9::host {
namespace {

// AUTOINCREMENT never reuses an id, so a higher id means a later insert. Newest relies on that
// rather than on saved_at, which is local time and can jump back.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS history ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " saved_at TEXT NOT NULL,"
    " data_id INTEGER NOT NULL,"
    " record BLOB NOT NULL)";

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

void HistoryStore::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

HistoryStore::HistoryStore(const std::string& path) : path_(path) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open(path.c_str(), &db);
    // sqlite3_open can hand out a handle even when it fails. Taking it over before the test lets
    // Fail read its message and closes it when the exception leaves the constructor; a null handle
    // means there was no memory for one.
    db_.reset(db);
    if (opened != SQLITE_OK) {
        Fail("cannot open");
    }
    if (sqlite3_exec(db_.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("cannot create the history table");
    }
}

void HistoryStore::Fail(const std::string& what) const {
    throw std::runtime_error(path_ + ": " + what + ": " +
                             (db_ ? sqlite3_errmsg(db_.get()) : "out of memory"));
}

void HistoryStore::Save(unsigned dataId, const unsigned char* record, unsigned size) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(),
                           "INSERT INTO history (saved_at, data_id, record) VALUES (?, ?, ?)", -1,
                           &raw, nullptr) != SQLITE_OK) {
        Fail("cannot store a record");
    }
    const Statement statement(raw);
    const std::string now = tools::LocalTimeText();
    sqlite3_bind_text(raw, 1, now.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(raw, 2, dataId);
    // A null `record` binds SQL NULL, which the NOT NULL column refuses, so the step fails and
    // Save throws.
    sqlite3_bind_blob(raw, 3, record, static_cast<int>(size), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE) {
        Fail("cannot store a record");
    }
}

std::optional<std::string> HistoryStore::Newest(unsigned dataId) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(),
                           "SELECT record FROM history WHERE data_id = ? ORDER BY id DESC LIMIT 1",
                           -1, &raw, nullptr) != SQLITE_OK) {
        Fail("cannot read the history");
    }
    const Statement statement(raw);
    sqlite3_bind_int64(raw, 1, dataId);
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) {
        return std::nullopt;
    }
    if (step != SQLITE_ROW) {
        Fail("cannot read the history");
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(raw, 0));
    const int size = sqlite3_column_bytes(raw, 0);
    // SQLite returns a null pointer for a blob of no bytes, so an empty record becomes an empty
    // string, distinct from the nullopt for no row. The explicit size keeps zero bytes inside a
    // record, and the copy is made before the statement that owns the bytes is finalized.
    return std::string(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : size);
}

}  // namespace kt9::host
