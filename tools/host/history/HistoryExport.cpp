/*
 * Reads the selected rows of a history file, has the plug-in decode each record and writes the
 * results as a table to a file or standard output. ExportHistory checks the history and loads the
 * plug-in before it opens the output, then walks the rows once in id order. A row reaches the
 * decoder only if its CRC check passes; a row that fails either step is logged and counted, and
 * that count decides the exit status. Errors that stop the export arrive as exceptions and end in
 * one log line.
 */
#include "tools/host/history/HistoryExport.h"

#include "tools/host/HostRun.h"
#include "tools/host/Log.h"
#include "tools/host/history/HistorySchema.h"
#include "tools/host/history/RecordCrc.h"
#include "tools/host/history/RecordDecoder.h"
#include "tools/host/history/Sqlite.h"

#include <memory>
#include <stdexcept>

namespace kt9::host {
namespace {

constexpr int kWaitMs = 5000;

// Standard output is never put into the unique_ptr, so only a file opened here gets closed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An empty optional binds NULL, which makes the query's "?n IS NULL" true and so switches that
// filter off: with no unit given, rows of all units pass.
void BindOptional(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text) {
        sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

// Asked before EnsureHistorySchema, which would otherwise create an empty history table in a
// database that has none.
bool HasHistoryTable(sqlite3* db, const std::string& path) {
    const SqliteStatement statement = SqlitePrepare(
        db, path, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'history'");
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

// Column 5 is the crc of the export query; NULL, from rows older than that column, counts as a
// match. Both sides compare as 64-bit integers, so a CRC of 0xCBF43926 is 3421780262 and not a
// negative number.
bool CrcMatches(sqlite3_stmt* row, const std::string& record) {
    return sqlite3_column_type(row, 5) == SQLITE_NULL ||
           sqlite3_column_int64(row, 5) ==
               RecordCrc(reinterpret_cast<const unsigned char*>(record.data()), record.size());
}

}  // namespace

int ExportHistory(const HistoryExportOptions& options, std::FILE* standardOutput) {
    try {
        // Opened for writing so that a file in WAL mode can be read while
        // kt9-host writes it; an older file's table is brought up to date.
        const SqliteDb db = OpenSqlite(options.history, SQLITE_OPEN_READWRITE, kWaitMs);
        if (!HasHistoryTable(db.get(), options.history)) {
            throw std::runtime_error(options.history + ": no history of kt9-host in it");
        }
        EnsureHistorySchema(db.get(), options.history);
        const RecordDecoder decoder(options.plugin);
        std::unique_ptr<std::FILE, FileCloser> file;
        if (options.file != "-") {
            // "wb" empties an existing file, so this waits until the history and the plug-in have
            // proved usable.
            file.reset(std::fopen(options.file.c_str(), "wb"));
            if (!file) {
                throw std::runtime_error(options.file + ": cannot write");
            }
        }
        ExportTable table(file ? file.get() : standardOutput, options.format);
        const SqliteStatement rows =
            SqlitePrepare(db.get(), options.history,
                          "SELECT id, saved_at, unit, data_id, record, crc FROM history"
                          " WHERE (?1 IS NULL OR unit = ?1) AND (?2 IS NULL OR saved_at >= ?2)"
                          " AND (?3 IS NULL OR saved_at <= ?3) ORDER BY id");
        BindOptional(rows.get(), 1, options.unit);
        BindOptional(rows.get(), 2, options.since);
        BindOptional(rows.get(), 3, options.until);
        int exported = 0;
        int skipped = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
            const std::string savedAt = SqliteBytes(rows.get(), 1);
            const std::string record = SqliteBytes(rows.get(), 4);
            const auto dataId = static_cast<unsigned>(sqlite3_column_int64(rows.get(), 3));
            const bool intact = CrcMatches(rows.get(), record);
            // A damaged record is not shown to the decoder; `intact` later tells the two reasons
            // for skipping apart.
            const auto snapshot = intact ? decoder.Decode(dataId, record) : std::nullopt;
            if (!snapshot) {
                ++skipped;
                Log(LogLevel::Warn, options.history + ": row " +
                                        std::to_string(sqlite3_column_int64(rows.get(), 0)) +
                                        " saved at " + savedAt + ": " +
                                        (intact ? "the device refused its record of " +
                                                      std::to_string(record.size()) + " bytes"
                                                : "its record does not match its CRC (damaged)") +
                                        ": skipped");
                continue;
            }
            table.Row(savedAt, SqliteBytes(rows.get(), 2), *snapshot);
            ++exported;
        }
        // The loop also ends when a read fails; without this check a partial export would pass for
        // a complete one.
        if (step != SQLITE_DONE) {
            SqliteFail(db.get(), options.history, "cannot read the history");
        }
        if (!table.Finish()) {
            throw std::runtime_error(options.file + ": cannot write");
        }
        Log(LogLevel::Info,
            std::to_string(exported) + " records exported" +
                (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : std::string()));
        return skipped > 0 ? kExitCycleFailed : kExitOk;
    } catch (const std::exception& error) {
        Log(LogLevel::Error, error.what());
        return kExitSetup;
    }
}

}  // namespace kt9::host
