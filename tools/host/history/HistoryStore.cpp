/*
 * Queues records in memory and writes them to SQLite from a thread of its own. Save appends to the
 * queue and wakes Writer, which has WriteWaiting move the whole queue into one transaction; a
 * refused batch returns to the front of the queue. Note turns the outcome of each try into log
 * lines and the failure that TakeFailure hands out. queueMutex_ guards the queue, the counters and
 * the flags, dbMutex_ the connection; where both are needed, dbMutex_ is taken first. The
 * destructor stops the thread before it makes one last try itself.
 */
#include "tools/host/history/HistoryStore.h"

#include "tools/common/LocalTimeText.h"
#include "tools/host/history/HistorySchema.h"
#include "tools/host/history/HistoryTime.h"
#include "tools/host/history/RecordCrc.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace kt9::host {
namespace {

// Opening, bringing the table up to date and the last writing at the end
// may wait this long for another connection's lock.
constexpr int kSetUpWaitMs = 5000;
// The writer thread waits this long for the lock per try; the poll never does.
constexpr int kWriteWaitMs = 1000;
// A locked try has already waited for the lock inside SQLite, so a short pause will do; other
// failures can return at once and need the longer one to keep the writer from spinning.
constexpr auto kLockedPause = std::chrono::milliseconds(100);
constexpr auto kFailedPause = std::chrono::seconds(1);
constexpr auto kPruneEvery = std::chrono::hours(1);
constexpr std::time_t kSecondsPerDay = std::time_t{24} * 60 * 60;

void LogToStandardError(const std::string& line) {
    const std::string whole = "kt9-host: " + line + "\n";
    // One write: lines from the writer thread and the poll never mix.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

// Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517 (0x205),
// which gives 5, SQLITE_BUSY.
bool IsLocked(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void SwitchToWal(sqlite3* db, const std::string& path, const HistoryStore::Log& log) {
    const SqliteStatement statement = SqlitePrepare(db, path, "PRAGMA journal_mode = WAL");
    const std::string mode = sqlite3_step(statement.get()) == SQLITE_ROW
                                 ? SqliteBytes(statement.get(), 0)
                                 : std::string(sqlite3_errmsg(db));
    if (mode != "wal") {
        log("history: " + path + ": no WAL mode (" + mode +
            "): a reader of the file can hold up the writing");
    }
}

}  // namespace

HistoryStore::HistoryStore(const std::string& path, int keepDays, Log log)
    : path_(path),
      keepDays_(keepDays),
      log_(log ? std::move(log) : Log(LogToStandardError)),
      db_(OpenSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kSetUpWaitMs)) {
    // SQLite opens a write-protected file read-only even when asked for read and write, so a
    // successful open is not enough.
    if (sqlite3_db_readonly(db_.get(), "main") == 1) {
        throw std::runtime_error(path + ": cannot write to the history");
    }
    SwitchToWal(db_.get(), path_, log_);
    EnsureHistorySchema(db_.get(), path_);
    if (keepDays_ > 0) {
        Prune();
    }
    sqlite3_busy_timeout(db_.get(), kWriteWaitMs);
    // Started last: the thread uses the other members, and if a step above threw with the thread
    // running, destroying the joinable std::thread would end the program.
    writer_ = std::thread([this] { Writer(); });
}

HistoryStore::~HistoryStore() {
    {
        // Set under the mutex so that the writer cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard<std::mutex> lock(queueMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    try {
        std::size_t waiting = 0;
        {
            // This lock has its own block because WriteWaiting locks queueMutex_ again, and the
            // mutex is not recursive.
            const std::lock_guard<std::mutex> lock(queueMutex_);
            waiting = queue_.size();
        }
        if (waiting == 0) {
            return;
        }
        sqlite3_busy_timeout(db_.get(), kSetUpWaitMs);
        std::string why;
        const Outcome outcome = WriteWaiting(why);
        const std::lock_guard<std::mutex> lock(queueMutex_);
        if (outcome == Outcome::Written) {
            Note(outcome, why);
        } else {
            log_("history: " + why + ": " + std::to_string(queue_.size()) + " records not written");
        }
    } catch (const std::exception& error) {
        log_(std::string("history: ") + error.what());
    }
}

void HistoryStore::Save(const std::string& unit, unsigned dataId, const unsigned char* record,
                        unsigned size) {
    // The time is taken here and not at the insert, so a record that waits for a locked file keeps
    // the time it was saved. Copying the bytes before locking keeps the lock short.
    Pending pending{unit, dataId, tools::LocalTimeText(),
                    std::string(reinterpret_cast<const char*>(record), size)};
    {
        const std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(std::move(pending));
        DropOldestBeyondLimit();
    }
    wake_.notify_one();
}

std::optional<std::string> HistoryStore::TakeFailure() {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    return std::exchange(failure_, std::nullopt);
}

HistoryCounts HistoryStore::Counts() const {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    // dropped_ counts over the life of the store, unlike droppedInTrouble_, which Note sets back
    // to zero.
    return HistoryCounts{queue_.size(), dropped_};
}

// Walks from the highest id down and stops at the first record that passes: if row 7 is damaged
// and row 5 intact, row 5 is returned. Records still in the queue are not seen.
std::optional<std::string> HistoryStore::Newest(const std::string& unit, unsigned dataId) {
    const std::lock_guard<std::mutex> lock(dbMutex_);
    const SqliteStatement statement =
        SqlitePrepare(db_.get(), path_,
                      "SELECT id, saved_at, record, crc FROM history WHERE unit = ? AND data_id = ?"
                      " ORDER BY id DESC");
    sqlite3_bind_text(statement.get(), 1, unit.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, dataId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::string record = SqliteBytes(statement.get(), 2);
        if (sqlite3_column_type(statement.get(), 3) == SQLITE_NULL ||
            sqlite3_column_int64(statement.get(), 3) ==
                RecordCrc(reinterpret_cast<const unsigned char*>(record.data()), record.size())) {
            return record;
        }
        log_("history: " + path_ + ": row " +
             std::to_string(sqlite3_column_int64(statement.get(), 0)) + " saved at " +
             SqliteBytes(statement.get(), 1) +
             ": its record does not match its CRC (damaged): skipped");
    }
    if (step != SQLITE_DONE) {
        SqliteFail(db_.get(), path_, "cannot read the history");
    }
    return std::nullopt;
}

void HistoryStore::Writer() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Tested before the queue is looked at, so records may be left over here; the destructor
        // writes them with its longer wait.
        if (stop_) {
            return;
        }
        lock.unlock();
        std::string why;
        const Outcome outcome = WriteWaiting(why);
        lock.lock();
        Note(outcome, why);
        if (outcome != Outcome::Written) {
            // Only stop_ ends the pause early. Save's notifications do not, or each new record
            // would set off another try at a file that has just refused.
            wake_.wait_for(lock, outcome == Outcome::Locked ? kLockedPause : kFailedPause,
                           [this] { return stop_; });
        }
    }
}

// The lock of the file comes first: records stay in the queue, under its
// limit, while someone else holds it.
HistoryStore::Outcome HistoryStore::WriteWaiting(std::string& why) {
    const std::lock_guard<std::mutex> dbLock(dbMutex_);
    sqlite3* db = db_.get();
    // Takes the write lock before the queue is touched. The plain call keeps the result code,
    // which tells a locked file from a failing one.
    const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK) {
        why = path_ + ": " + sqlite3_errmsg(db);
        return IsLocked(begun) ? Outcome::Locked : Outcome::Failed;
    }
    std::deque<Pending> batch;
    {
        const std::lock_guard<std::mutex> lock(queueMutex_);
        // The swap is quick, so Save can go on filling the emptied queue while the file is
        // written.
        batch.swap(queue_);
    }
    try {
        Insert(batch);
        if (keepDays_ > 0 && std::chrono::steady_clock::now() >= nextPrune_) {
            Prune();
        }
        SqliteExec(db, path_, "COMMIT");
        return Outcome::Written;
    } catch (const std::runtime_error& error) {
        // Read before the rollback, which would replace the connection's last error code.
        const bool locked = IsLocked(sqlite3_extended_errcode(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        why = error.what();
        Requeue(batch);
        return locked ? Outcome::Locked : Outcome::Failed;
    }
}

// Must run inside the caller's transaction: a failure halfway throws, and the rollback removes the
// rows already inserted, so that requeueing the whole batch stores nothing twice.
void HistoryStore::Insert(const std::deque<Pending>& batch) {
    const SqliteStatement statement = SqlitePrepare(
        db_.get(), path_,
        "INSERT INTO history (saved_at, data_id, record, unit, crc) VALUES (?, ?, ?, ?, ?)");
    sqlite3_stmt* insert = statement.get();
    for (const Pending& pending : batch) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(pending.record.data());
        // A statement that has been stepped takes new bindings only after a reset. SQLITE_STATIC
        // makes no copies, which holds because the batch outlives the statement.
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, pending.savedAt.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, pending.dataId);
        sqlite3_bind_blob(insert, 3, bytes, static_cast<int>(pending.record.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, pending.unit.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, RecordCrc(bytes, pending.record.size()));
        if (sqlite3_step(insert) != SQLITE_DONE) {
            SqliteFail(db_.get(), path_, "cannot store a record");
        }
    }
}

void HistoryStore::Prune() {
    const SqliteStatement statement =
        SqlitePrepare(db_.get(), path_, "DELETE FROM history WHERE saved_at < ?");
    // The cast comes before the multiplication, so the product is computed as time_t; 30 days give
    // 2592000 seconds. The texts sort as the times do, so the DELETE can compare them directly.
    const std::string limit =
        LocalTimeTextBefore(static_cast<std::time_t>(keepDays_) * kSecondsPerDay);
    sqlite3_bind_text(statement.get(), 1, limit.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        SqliteFail(db_.get(), path_, "cannot remove old rows");
    }
    // On the steady clock, so that setting the system time neither hurries nor delays the next
    // pruning.
    nextPrune_ = std::chrono::steady_clock::now() + kPruneEvery;
}

void HistoryStore::Requeue(std::deque<Pending>& batch) {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    // Works from the back to keep the order: batch A, B, C and a queue holding D become A, B, C,
    // D. If 1000 records come back to 5 newer ones, the 5 oldest are then dropped.
    while (!batch.empty()) {
        queue_.push_front(std::move(batch.back()));
        batch.pop_back();
    }
    DropOldestBeyondLimit();
}

void HistoryStore::DropOldestBeyondLimit() {
    while (queue_.size() > kQueueLimit) {
        // Logs only the first drop of a troubled spell; Note reports the total once the file takes
        // records again.
        if (droppedInTrouble_ == 0) {
            log_("history: " + path_ + ": more than " + std::to_string(kQueueLimit) +
                 " records wait: the oldest are dropped, from the one saved at " +
                 queue_.front().savedAt);
        }
        queue_.pop_front();
        ++dropped_;
        ++droppedInTrouble_;
    }
}

// Logs changes of state, not tries: Locked, Locked, Written gives one line at the first and one at
// the last. log_ runs with queueMutex_ held here, so it must not call Save, Counts or TakeFailure.
void HistoryStore::Note(Outcome outcome, const std::string& why) {
    if (outcome == Outcome::Written) {
        if (troubled_) {
            log_("history: " + path_ + ": the file takes records again" +
                 (droppedInTrouble_ > 0
                      ? " (" + std::to_string(droppedInTrouble_) + " dropped meanwhile)"
                      : std::string()));
        }
        troubled_ = false;
        droppedInTrouble_ = 0;
        return;
    }
    if (outcome == Outcome::Failed) {
        // A later reason replaces one that has not been taken yet.
        failure_ = why;
    }
    if (!troubled_) {
        log_("history: " + why + ": records wait in memory (at most " +
             std::to_string(kQueueLimit) + ")");
    }
    troubled_ = true;
}

}  // namespace kt9::host
