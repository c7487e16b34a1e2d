#pragma once

#include "smd/SPModbus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kt9 {

// A register write taken from a request's input words (host byte order).
struct RegisterWrite {
    std::uint16_t address;
    int count;  // values in use
    std::array<std::uint16_t, SPModbus::kMaxWriteRegisters> values;
};

// Request 206: word 0 the address, word 1 the value; further bytes are
// ignored. Nothing for a null or shorter input.
std::optional<RegisterWrite> ReadSingleWrite(const void* in, int inLen);

// Request 210: word 0 the first address, then (inLen / 2) - 1 values (an odd
// byte is ignored). Nothing without a value or with more than one Modbus
// write can carry.
std::optional<RegisterWrite> ReadMultipleWrite(const void* in, int inLen);

// A 310/320 body: JSON text (comments allowed) holding an object whose
// "signal_id", if any, is not an array or object. False for anything else,
// including input the JSON reader gives up on.
bool IsSignalQueryBody(const void* in, int inLen);

// Sets outSize to `size` and copies the bytes when `out` holds them.
// Returns 0 when copied, -1 when the buffer is missing or too small.
int PutOutput(const void* bytes, std::size_t size, void* out, int outLen, int& outSize);

}  // namespace kt9
