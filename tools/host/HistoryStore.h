#pragma once

#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace kt9::host {

// The records a device stores, kept in an SQLite file with their time.
class HistoryStore {
public:
    // Opens or creates the database; throws std::runtime_error on failure.
    explicit HistoryStore(const std::string& path);

    // Throws std::runtime_error when the record cannot be stored.
    void Save(unsigned dataId, const unsigned char* record, unsigned size);
    // The newest record stored for `dataId`.
    std::optional<std::string> Newest(unsigned dataId);

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    [[noreturn]] void Fail(const std::string& what) const;

    std::string path_;
    std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace kt9::host
