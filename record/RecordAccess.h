#pragma once

#include "record/KT9_RS_Data.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace kt9 {

// Words are read by byte offset through memcpy: the record is packed, and an
// unaligned 16-bit load faults on the ARM target.
inline std::uint16_t WordAt(const KT9_RS_Data_t& record, std::size_t offset) {
    assert(offset + 2 <= kRecordSize);
    std::uint16_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof word);
    return word;
}

inline void PutWordAt(KT9_RS_Data_t& record, std::size_t offset, std::uint16_t word) {
    assert(offset + 2 <= kRecordSize);
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + offset, &word, sizeof word);
}

inline unsigned char* RecordBytes(KT9_RS_Data_t& record) {
    return reinterpret_cast<unsigned char*>(&record);
}

inline const unsigned char* RecordBytes(const KT9_RS_Data_t& record) {
    return reinterpret_cast<const unsigned char*>(&record);
}

// The completion stamp of the record (local wall-clock time).
struct RecordStamp {
    unsigned year;
    unsigned month;
    unsigned day;
    unsigned hour;
    unsigned minute;
    unsigned second;
};

inline RecordStamp StampOf(const KT9_RS_Data_t& record) {
    const unsigned char* stamp = RecordBytes(record) + kTimeStampOffset;
    return RecordStamp{
        WordAt(record, kTimeStampOffset), stamp[2], stamp[3], stamp[4], stamp[5], stamp[6]};
}

}  // namespace kt9
