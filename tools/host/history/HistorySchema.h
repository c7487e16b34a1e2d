#pragma once

#include <sqlite3.h>

#include <string>

namespace kt9::host {

// The history table:
//   history(id, saved_at, data_id, record, unit, crc)
// `unit` names the unit whose device stored the record; `crc` is the CRC-32
// of `record`. Files written before these two columns existed get them in
// place: their rows belong to the unit "unit" and, having no CRC, are
// trusted.
inline constexpr const char* kDefaultUnit = "unit";

// Creates the table, or adds what an older file lacks. Writes nothing to a
// file that is up to date. Throws std::runtime_error when the file holds a
// "history" table of another kind, or cannot be changed.
void EnsureHistorySchema(sqlite3* db, const std::string& path);

}  // namespace kt9::host
