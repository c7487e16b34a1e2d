/*
 * Tests the UTF-8 repair in two ways. A table gives ValidUtf8 whole texts and compares the
 * repaired result; a near-exhaustive sweep then compares Utf8SequenceLength with DecodedLength, a
 * second implementation kept here that works out the code point instead of judging the bytes
 * directly.
 */
#include "tools/host/sinks/ValidUtf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kt9::host {
namespace {

TEST(ValidUtf8Test, KeepsUtf8AndReplacesEverythingElse) {
    // U+FFFD, the replacement character, in UTF-8. One stands for each rejected byte, not for each
    // broken sequence: the two bytes left of a cut-off character give two.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text;
        std::string valid;
    } cases[] = {
        {"Ascii", "abc", "abc"},
        {"Chinese", "回风温度", "回风温度"},
        {"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"StrayContinuation", "a\x80z", "a" + replacement + "z"},
        {"Latin1", "caf\xE9!", "caf" + replacement + "!"},
        {"CutShort", "x\xE5\x9B", "x" + replacement + replacement},
        {"Overlong", "\xC0\xAF", replacement + replacement},
        {"Surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"AboveUnicode", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidUtf8(c.text), c.valid);
    }
}

// Decodes the code point, then judges it: another way to the same answer.
std::size_t DecodedLength(std::string_view text, std::size_t at) {
    // `at` must lie inside the text. A result of 0 means that no valid sequence starts there.
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1FU;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0FU;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07U;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above can't start a sequence.
        return 0;
    }
    // Must come before the loop, which reads up to text[at + length - 1].
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: F0 9F 98 80 goes 0, 0x1F, 0x7D8, 0x1F600.
        point = point << 6U | (next & 0x3FU);
    }
    // The smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
    // below 0x80, so it is overlong and refused.
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return point < kLeast[length] || surrogate || point > 0x10FFFF ? 0 : length;
}

// Every first and second byte, with tails that continue, stop or break
// the sequence, at the start of the text and after a byte.
TEST(ValidUtf8Test, SequenceLengthsAreThoseOfTheCodePoints) {
    // With the second byte, these tails cut a sequence short, complete it, or break it at its
    // third or fourth byte.
    const std::string tails[] = {"", "\x80", "\x80\x80", "\xBF\xBF", "\x7F\x80", "\x80\xC0"};
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            for (const std::string& tail : tails) {
                // Offset 1 shows that the length is judged from `at`, not from the start of the
                // text.
                for (const std::size_t at : {0, 1}) {
                    std::string text(at, 'x');
                    text += static_cast<char>(lead);
                    text += static_cast<char>(second);
                    text += tail;
                    ASSERT_EQ(Utf8SequenceLength(text, at), DecodedLength(text, at))
                        << lead << " " << second << " " << tail.size();
                }
            }
        }
    }
    // The sweep above always has a second byte; here the text ends right after the first.
    for (int lead = 0; lead < 256; ++lead) {
        const std::string text(1, static_cast<char>(lead));
        ASSERT_EQ(Utf8SequenceLength(text, 0), DecodedLength(text, 0)) << lead;
    }
}

}  // namespace
}  // namespace kt9::host
