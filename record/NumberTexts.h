#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace kt9 {

// Texts of numbers, remembered. Reports and the snapshot text write the same
// few dozen readings round after round, and writing a number to 9 or 17
// digits costs hundreds of instructions. 64 sets of 4 texts; a new text
// takes the place of the oldest of its set. Keep one per thread and format.
template <typename Number, std::size_t Room>
class NumberTexts {
public:
    // The text `format(value, first, last)` writes into [first, last) and
    // whose end it returns; written only when not remembered.
    template <typename Format>
    std::string_view Text(Number value, Format format) {
        const Bits bits = BitsOf(value);
        Set& set = sets_[SetOf(bits)];
        for (const Entry& entry : set) {
            if (entry.length != 0 && entry.bits == bits) {
                return std::string_view(entry.text, entry.length);
            }
        }
        std::move_backward(set.begin(), set.end() - 1, set.end());
        Entry& entry = set.front();
        const char* end = format(value, entry.text, entry.text + Room);
        entry.bits = bits;
        entry.length = static_cast<std::uint8_t>(end - entry.text);
        return std::string_view(entry.text, entry.length);
    }

private:
    static_assert(std::is_floating_point_v<Number> && (sizeof(Number) == 4 || sizeof(Number) == 8));
    static_assert(Room < 256, "lengths are kept in one byte");
    using Bits = std::conditional_t<sizeof(Number) == 4, std::uint32_t, std::uint64_t>;

    struct Entry {
        Bits bits;
        std::uint8_t length;  // 0 marks a free entry: no text is empty
        char text[Room];
    };
    using Set = std::array<Entry, 4>;

    static Bits BitsOf(Number value) {
        Bits bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    static std::size_t SetOf(Bits bits) {
        auto mixed = static_cast<std::uint32_t>(bits);
        if constexpr (sizeof(Bits) == 8) {
            mixed ^= static_cast<std::uint32_t>(bits >> 32U);
        }
        // MurmurHash3's finalizer: readings in tenths differ in patterned low
        // bits that a plain multiplication leaves crowded in a few sets.
        mixed ^= mixed >> 16U;
        mixed *= 0x85EBCA6BU;
        mixed ^= mixed >> 13U;
        mixed *= 0xC2B2AE35U;
        mixed ^= mixed >> 16U;
        return mixed >> 26U;
    }

    std::array<Set, 64> sets_{};
};

}  // namespace kt9
