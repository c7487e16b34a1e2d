#pragma once

#include "record/WordEncoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kt9 {

// One named value of the snapshot: the key, its holding register and the
// encoding of the register's word.
struct SignalDef {
    std::string key;
    std::uint16_t registerNumber;
    std::uint16_t recordOffset;  // RecordOffsetOf(registerNumber)
    Encoding encoding;
};

// The 69 value signals in the order the snapshot writes them. Built once.
const std::vector<SignalDef>& SnapshotSignals();

// The numeric signal under `key`, or nullptr (text signals and unknown keys).
const SignalDef* FindNumericSignal(const std::string& key);

}  // namespace kt9
