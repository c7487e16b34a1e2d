#include "alarm/NumberText.h"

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
constexpr std::size_t kRememberedSlots = 256;

std::size_t SlotOf(std::uint32_t bits) {
    // Fibonacci hashing: nearby readings land in different slots.
    return (bits * 2654435761U) >> 24U;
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
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    thread_local std::array<RememberedText, kRememberedSlots> remembered{};
    RememberedText& slot = remembered[SlotOf(bits)];
    if (slot.length == 0 || slot.bits != bits) {
        // to_chars with a precision writes what "%.9g" writes.
        const auto written =
            std::to_chars(slot.text, slot.text + sizeof slot.text, static_cast<double>(value),
                          std::chars_format::general, 9);
        slot.bits = bits;
        slot.length = static_cast<std::uint8_t>(written.ptr - slot.text);
    }
    return std::string(slot.text, slot.length);
}

}  // namespace kt9
