/*
 * Checks a history file from both sides: records go in and out through a HistoryStore, while a
 * second SQLite connection of the test's own prepares, damages, locks or reads the same file. Each
 * test gets a fresh temporary file from the fixture. Saved records may wait in a queue before they
 * reach the file, so a test polls Counts(), waits for a log line or lets the store go out of scope
 * before it looks at the rows. Records are told apart by their first bytes.
 */
#include "tools/host/history/HistoryStore.h"

#include "tools/host/history/HistoryTime.h"
#include "tools/host/history/RecordCrc.h"
#include "tools/host/history/Sqlite.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::host {
namespace {

// Upper limit for one wait on the store. A wait ends as soon as its condition holds, so the full
// ten seconds pass only when a test fails.
constexpr auto kBound = std::chrono::seconds(10);

// The lines a store logs, for a test to wait for.
class LogLines {
public:
    // The returned function keeps `this`, so the LogLines object has to outlive the store that
    // logs to it. The tests declare it before the store, which makes it the later of the two to be
    // destroyed.
    HistoryStore::Log Sink() {
        return [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // True once a line holding `part` has come, within the bound.
    bool WaitFor(const std::string& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before the first sleep, so a line that came before this call
        // counts too. On time-out the result is the predicate's last value.
        return changed_.wait_for(lock, kBound, [&] { return CountLocked(part) > 0; });
    }
    int Count(const std::string& part) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return CountLocked(part);
    }

private:
    // The caller must hold mutex_, which the same thread may not lock twice. This counts lines,
    // not hits: a line with `part` in it twice adds 1.
    int CountLocked(const std::string& part) const {
        int count = 0;
        for (const auto& line : lines_) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// The tag fills all bytes but one, so Record(2) starts with 0x02 and differs from Record(1). The
// zero at index 10 would cut the record short wherever it was handled as a C string.
std::string Record(int tag) {
    std::string record(551, static_cast<char>(tag));
    record[10] = '\0';  // records are bytes, not texts
    return record;
}

// The pointer is good only while the string lives. A temporary, as in Bytes(Record(1)), lasts
// until the end of the whole statement, thus until Save() has returned.
const unsigned char* Bytes(const std::string& record) {
    return reinterpret_cast<const unsigned char*>(record.data());
}

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp replaces the X's in place, hence a writable array. It also creates the empty
        // file, which SQLite takes as an empty database and which Other() needs, since it opens
        // without SQLITE_OPEN_CREATE.
        char pattern[] = "/tmp/kt9-history-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override {
        // WAL mode keeps two more files beside the database. Where one does not exist, unlink
        // fails and the result is ignored.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            unlink((path_ + suffix).c_str());
        }
    }

    // A second connection to the file, as another program would hold one.
    SqliteDb Other() const { return OpenSqlite(path_, SQLITE_OPEN_READWRITE, 5000); }

    void Exec(sqlite3* db, const char* sql) const { SqliteExec(db, path_, sql); }

    // Gives the first column, one string for each row. The query runs on a connection of its own,
    // so it sees what has been committed to the file and not what a store still holds in memory.
    std::vector<std::string> Column(const char* sql) const {
        const SqliteDb db = Other();
        const SqliteStatement statement = SqlitePrepare(db.get(), path_, sql);
        std::vector<std::string> values;
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            values.push_back(SqliteBytes(statement.get(), 0));
        }
        return values;
    }

    bool WaitUntilWritten(const HistoryStore& store) const {
        // A steady clock, so that a change of the system time can neither stretch nor cut the
        // bound.
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (store.Counts().waiting != 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            usleep(10000);
        }
        return true;
    }

    std::string path_;
};

TEST_F(HistoryStoreTest, HandsBackTheNewestRecordOfTheUnitAndDevice) {
    {
        HistoryStore store(path_, 0);
        EXPECT_FALSE(store.Newest("unit", 12));
        store.Save("unit", 12, Bytes(Record(1)), 551);
        store.Save("unit", 12, Bytes(Record(2)), 551);
        store.Save("unit", 13, Bytes(Record(3)), 551);
        store.Save("crac-2", 12, Bytes(Record(4)), 551);
    }
    // The first store is gone by now, so these answers have to come from the file, not from
    // memory. Record(1) and Record(2) share unit and device, and the later one must win.
    HistoryStore reopened(path_, 0);
    EXPECT_EQ(reopened.Newest("unit", 12), Record(2));
    EXPECT_EQ(reopened.Newest("unit", 13), Record(3));
    EXPECT_EQ(reopened.Newest("crac-2", 12), Record(4));
    EXPECT_FALSE(reopened.Newest("unit", 14));
    EXPECT_FALSE(reopened.Newest("crac-3", 12));
    // The journal mode is kept in the database file, so a new connection reports what the store
    // has set.
    EXPECT_EQ(Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(HistoryStoreTest, FilesOfAnotherKindAreRefused) {
    const struct {
        const char* name;
        const char* content;  // text written to the file, or SQL run in it
        bool sql;
    } cases[] = {
        {"NoDatabase", "not a database, just text that is long enough to be looked at", false},
        {"OtherHistoryTable", "CREATE TABLE history (id INTEGER PRIMARY KEY, what TEXT)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the empty file from SetUp() or the file of the case before. The SQL case must
        // therefore open with SQLITE_OPEN_CREATE.
        unlink(path_.c_str());
        if (c.sql) {
            const SqliteDb db = OpenSqlite(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
            Exec(db.get(), c.content);
        } else {
            FILE* file = std::fopen(path_.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fputs(c.content, file);
            std::fclose(file);
        }
        // The table name alone is not enough: the second case has a table called history, but
        // without the columns saved_at, data_id and record.
        EXPECT_THROW(HistoryStore(path_, 0), std::runtime_error);
    }
}

TEST_F(HistoryStoreTest, AnOlderFileGainsUnitAndCrcAndItsRowsAreTrusted) {
    {
        const SqliteDb db = Other();
        Exec(db.get(),
             "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, saved_at TEXT NOT NULL,"
             " data_id INTEGER NOT NULL, record BLOB NOT NULL)");
        const SqliteStatement insert =
            SqlitePrepare(db.get(), path_,
                          "INSERT INTO history (saved_at, data_id, record)"
                          " VALUES ('2026-01-01 00:00:00', 12, ?)");
        for (int tag : {1, 2}) {
            const std::string record = Record(tag);
            // A statement that has been stepped must be reset before new values can be bound.
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not point into
            // `record` after this turn of the loop.
            sqlite3_reset(insert.get());
            sqlite3_bind_blob(insert.get(), 1, record.data(), 551, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
        }
    }
    {
        HistoryStore store(path_, 0);
        // The old rows have no crc to compare with, yet the newer of them is handed back, under
        // the unit name "unit".
        EXPECT_EQ(store.Newest("unit", 12), Record(2));
        store.Save("unit", 12, Bytes(Record(3)), 551);
    }
    EXPECT_EQ(Column("SELECT unit FROM history ORDER BY id"),
              (std::vector<std::string>{"unit", "unit", "unit"}));
    const std::string record = Record(3);
    // quote() turns a missing crc into the text NULL, which cannot be mistaken for a number or an
    // empty value. Only the row saved by the new store carries a checksum.
    EXPECT_EQ(
        Column("SELECT quote(crc) FROM history ORDER BY id"),
        (std::vector<std::string>{"NULL", "NULL", std::to_string(RecordCrc(Bytes(record), 551))}));
    HistoryStore reopened(path_, 0);  // up to date now: nothing more to add
    EXPECT_EQ(reopened.Newest("unit", 12), Record(3));
}

TEST_F(HistoryStoreTest, ADamagedRowIsSkippedForTheNewestIntactOne) {
    {
        HistoryStore store(path_, 0);
        store.Save("unit", 12, Bytes(Record(1)), 551);
        store.Save("unit", 12, Bytes(Record(2)), 551);
    }
    {
        const SqliteDb db = Other();
        // One word of the newest record changed, as a stray write would.
        Exec(db.get(),
             "UPDATE history SET record = CAST(x'ff' || substr(record, 2) AS BLOB) WHERE id = 2");
    }
    // Declared after the damage is done and before the store, so it holds the lines of this one
    // store.
    LogLines log;
    HistoryStore store(path_, 0, log.Sink());
    EXPECT_EQ(store.Newest("unit", 12), Record(1));
    EXPECT_EQ(log.Count("row 2 saved at"), 1);
    {
        const SqliteDb db = Other();
        // This time the record stays whole and its checksum is changed. Row 2 is still damaged, so
        // no intact row is left and the answer is empty, not a doubtful record.
        Exec(db.get(), "UPDATE history SET crc = crc + 1 WHERE id = 1");
    }
    EXPECT_FALSE(store.Newest("unit", 12));
}

TEST_F(HistoryStoreTest, RecordsWaitWhileAnotherProgramHoldsTheFileAndNoneIsLost) {
    LogLines log;
    HistoryStore store(path_, 0, log.Sink());
    const SqliteDb reader = Other();
    // A read transaction stops nothing in WAL mode.
    Exec(reader.get(), "BEGIN");
    const SqliteStatement count =
        SqlitePrepare(reader.get(), path_, "SELECT count(*) FROM history");
    // BEGIN alone takes no lock; the read transaction starts with this first step. Without it the
    // Save() below would meet no reader at all.
    ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
    store.Save("unit", 12, Bytes(Record(1)), 551);
    EXPECT_TRUE(WaitUntilWritten(store));
    // An unfinished SELECT would keep its read snapshot open beyond the COMMIT, so the statement
    // is reset first.
    sqlite3_reset(count.get());
    Exec(reader.get(), "COMMIT");

    // IMMEDIATE takes the write lock at once. SQLite allows one writer at a time, so the store
    // cannot write until the COMMIT.
    Exec(reader.get(), "BEGIN IMMEDIATE");
    for (int tag = 2; tag <= 4; ++tag) {
        store.Save("unit", 12, Bytes(Record(tag)), 551);
    }
    // The log line shows that the store has met the lock. Until the COMMIT nothing can leave the
    // queue, so the count of 3 below is stable.
    EXPECT_TRUE(log.WaitFor("database is locked: records wait in memory"));
    EXPECT_EQ(store.Counts().waiting, 3U);
    Exec(reader.get(), "COMMIT");
    EXPECT_TRUE(WaitUntilWritten(store));
    EXPECT_TRUE(log.WaitFor("takes records again"));
    // The first byte is the tag: 01 was written beside the reader, and 02 to 04 after the wait, in
    // the order they were saved.
    EXPECT_EQ(Column("SELECT hex(substr(record, 1, 1)) FROM history ORDER BY id"),
              (std::vector<std::string>{"01", "02", "03", "04"}));
    EXPECT_EQ(store.Counts().dropped, 0U);
    EXPECT_FALSE(store.TakeFailure());  // a locked file refuses nothing
}

TEST_F(HistoryStoreTest, BeyondTheLimitTheOldestWaitingRecordsAreDroppedAndCounted) {
    LogLines log;
    const SqliteDb reader = Other();
    {
        HistoryStore store(path_, 0, log.Sink());
        Exec(reader.get(), "BEGIN IMMEDIATE");
        const int extra = 5;
        // The numbers run from 1000 to 1000 + limit + 4. The five oldest, 1000 to 1004, have to
        // go, so the file begins with 1005; the last number, 2004, holds only while the limit is
        // 1000.
        for (int i = 0; i < static_cast<int>(HistoryStore::kQueueLimit) + extra; ++i) {
            std::string record = Record(0);
            // Four digits replace four bytes, so the length stays 551.
            record.replace(0, 4, std::to_string(1000 + i));
            store.Save("unit", 12, Bytes(record), 551);
        }
        EXPECT_EQ(store.Counts().waiting, HistoryStore::kQueueLimit);
        EXPECT_EQ(store.Counts().dropped, 5U);
        EXPECT_EQ(log.Count("the oldest are dropped"), 1);
        // The lock must be released before the scope ends: the rows are read right after the
        // store's destruction, and by then the whole queue has to be in the file.
        Exec(reader.get(), "COMMIT");
    }
    const auto firsts = Column("SELECT substr(record, 1, 4) FROM history ORDER BY id");
    ASSERT_EQ(firsts.size(), HistoryStore::kQueueLimit);
    EXPECT_EQ(firsts.front(), "1005");
    EXPECT_EQ(firsts.back(), "2004");
}

TEST_F(HistoryStoreTest, RetentionRemovesOnlyRowsOlderThanTheLimit) {
    { const HistoryStore creating(path_, 0); }
    // The limit below is 2, meaning two days or 48 hours. 49 and 47 lie an hour to either side,
    // which leaves room for the time the test itself takes.
    const struct {
        int ageHours;
        bool kept;
    } rows[] = {{24 * 30, false}, {49, false}, {47, true}, {1, true}, {0, true}};
    {
        const SqliteDb db = Other();
        const SqliteStatement insert =
            SqlitePrepare(db.get(), path_,
                          "INSERT INTO history (saved_at, data_id, record, unit, crc)"
                          " VALUES (?, 12, x'00', ?, 0)");
        for (const auto& row : rows) {
            const std::string savedAt =
                LocalTimeTextBefore(static_cast<std::time_t>(row.ageHours) * 3600);
            // The age goes into the unit column as text, so the rows that remain can be named
            // afterwards.
            const std::string tag = std::to_string(row.ageHours);
            sqlite3_reset(insert.get());
            sqlite3_bind_text(insert.get(), 1, savedAt.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.get(), 2, tag.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
        }
    }
    { const HistoryStore pruning(path_, 2); }
    // The rows were inserted in table order, so ordering by id must give 47, 1, 0.
    std::vector<std::string> kept;
    for (const auto& row : rows) {
        if (row.kept) {
            kept.push_back(std::to_string(row.ageHours));
        }
    }
    EXPECT_EQ(Column("SELECT unit FROM history ORDER BY id"), kept);
}

}  // namespace
}  // namespace kt9::host
