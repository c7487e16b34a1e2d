#include "alarm/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kt9 {
namespace {

// Threshold reports write the same few hundred readings and limits round
// after round, four limits per reading: each thread keeps the latest texts.
struct RememberedText {
    std::uint32_t bits;
    std::uint8_t length;  // 0 marks a free slot
    char text[16];        // "-1.23456789e+38", the longest form, has 15
};
// 64 sets of 4: a round's few dozen values rarely crowd one set.
constexpr std::size_t kWays = 4;
using RememberedSet = std::array<RememberedText, kWays>;
constexpr std::size_t kSets = 64;

std::size_t SetOf(std::uint32_t bits) {
    // MurmurHash3's finalizer: readings in tenths differ in patterned low
    // bits that a plain multiplication leaves crowded in a few sets.
    bits ^= bits >> 16U;
    bits *= 0x85EBCA6BU;
    bits ^= bits >> 13U;
    bits *= 0xC2B2AE35U;
    bits ^= bits >> 16U;
    return bits >> 26U;
}

std::uint32_t BitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The text of `value` in `set`, written there first when it is not yet.
const RememberedText& Remembered(RememberedSet& set, float value) {
    const std::uint32_t bits = BitsOf(value);
    for (const RememberedText& slot : set) {
        if (slot.length != 0 && slot.bits == bits) {
            return slot;
        }
    }
    // The newest text goes first; the oldest of the set is dropped.
    std::move_backward(set.begin(), set.end() - 1, set.end());
    RememberedText& slot = set.front();
    // to_chars with a precision writes what "%.9g" writes.
    const auto written = std::to_chars(slot.text, slot.text + sizeof slot.text,
                                       static_cast<double>(value), std::chars_format::general, 9);
    slot.bits = bits;
    slot.length = static_cast<std::uint8_t>(written.ptr - slot.text);
    return slot;
}

}  // namespace

std::string NumberText(float value) {
    // The C library may write a NaN with a payload; reports always read "nan".
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return std::signbit(value) ? "-inf" : "inf";
    }
    thread_local std::array<RememberedSet, kSets> remembered{};
    const RememberedText& slot = Remembered(remembered[SetOf(BitsOf(value))], value);
    return std::string(slot.text, slot.length);
}

}  // namespace kt9
