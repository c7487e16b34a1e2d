#pragma once

#include "tools/host/history/HistoryCounts.h"
#include "tools/host/history/Sqlite.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kt9::host {

// The records the devices store, kept in an SQLite file (WAL mode, so that a
// reader never stops the writing) with the unit, the time and a CRC-32.
// Saving never waits for the file: records queue in memory and a thread of
// the store writes them. While the file stays locked (a `BEGIN IMMEDIATE`
// held by someone else) they wait, at most kQueueLimit of them; beyond that
// the oldest are dropped and counted.
class HistoryStore {
public:
    using Log = std::function<void(const std::string& line)>;
    static constexpr std::size_t kQueueLimit = 1000;

    // Opens or creates the file and brings an older one's table up to date;
    // with `keepDays` > 0, rows older than that are removed now and then.
    // `log` gets lines about the file (default: standard error). Throws
    // std::runtime_error when the file cannot be used.
    HistoryStore(const std::string& path, int keepDays, Log log = {});
    // Writes what still waits, giving the file a few seconds to come free.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    void Save(const std::string& unit, unsigned dataId, const unsigned char* record, unsigned size);
    // Why the file refused records since the last call (a locked file is no
    // refusal: its records wait), once.
    std::optional<std::string> TakeFailure();
    // The newest record in the file of `unit` and `dataId` whose CRC matches
    // (or that has none); damaged ones are passed over with a log line.
    std::optional<std::string> Newest(const std::string& unit, unsigned dataId);
    HistoryCounts Counts() const;

private:
    struct Pending {
        std::string unit;
        unsigned dataId = 0;
        std::string savedAt;
        std::string record;
    };
    enum class Outcome { Written, Locked, Failed };

    void Writer();
    // One transaction with every waiting record; `why` tells what stopped it.
    Outcome WriteWaiting(std::string& why);
    void Insert(const std::deque<Pending>& batch);
    void Prune();
    // Puts back a batch the file refused, ahead of newer records.
    void Requeue(std::deque<Pending>& batch);
    void DropOldestBeyondLimit();                        // with queueMutex_ held
    void Note(Outcome outcome, const std::string& why);  // with queueMutex_ held

    const std::string path_;
    const int keepDays_;
    const Log log_;
    SqliteDb db_;
    std::mutex dbMutex_;  // the connection: the writer thread and Newest()
    std::chrono::steady_clock::time_point nextPrune_;

    mutable std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    std::uint64_t dropped_ = 0;
    std::optional<std::string> failure_;
    bool troubled_ = false;  // since the file last refused or was locked
    std::uint64_t droppedInTrouble_ = 0;
    bool stop_ = false;
    std::thread writer_;
};

}  // namespace kt9::host
