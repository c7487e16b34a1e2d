/*
 * Holds CompactJson to the exact bytes of JsonCpp's FastWriter, which serves as the reference
 * throughout. The inputs go from single values to nested containers, all analog words and whole
 * device snapshots. Because texts of reals are remembered per thread, several tests write the same
 * values again, in turns or on two threads, to show that a remembered text never changes the
 * result.
 */
#include "present/CompactJson.h"
#include "record/RecordAccess.h"
#include "record/WordEncoding.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace kt9::testing {
namespace {

std::string FastWriterText(const Json::Value& value) {
    return Json::FastWriter().write(value);
}

TEST(CompactJson, MatchesTheJsonLibrarysWriterOnEveryKindOfValue) {
    // The length is given because a plain literal would end at the embedded zero byte.
    const std::string withNul("a\0b", 3);
    const Json::Value values[] = {
        Json::Value(),
        Json::Value(true),
        Json::Value(false),
        Json::Value(0),
        Json::Value(-42),
        Json::Value(std::numeric_limits<Json::Int64>::min()),
        Json::Value(std::numeric_limits<Json::UInt64>::max()),
        Json::Value(0.0),
        Json::Value(-0.0),
        Json::Value(0.1),
        Json::Value(1e21),
        Json::Value(123456789012345678.0),
        Json::Value(5e-324),
        Json::Value(-1.7976931348623157e308),
        Json::Value(std::numeric_limits<double>::infinity()),
        Json::Value(-std::numeric_limits<double>::infinity()),
        Json::Value(std::numeric_limits<double>::quiet_NaN()),
        Json::Value(""),
        Json::Value("quote \" backslash \\ slash / tab \t newline \n bell \x07 del \x7f"),
        Json::Value("回风高温告警"),
        Json::Value("emoji \xF0\x9F\x98\x80 end"),
        Json::Value("broken \xE5\x9B utf-8 \xFF"),
        Json::Value(withNul.data(), withNul.data() + withNul.size()),
        Json::Value(std::string(300, 'x') + "长"),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
    };
    // The values are tested alone, then as array elements and as object members. The writer's own
    // text serves as the key, so keys with quotes, backslashes and line breaks have to be escaped
    // too.
    Json::Value everything(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const auto& value : values) {
        SCOPED_TRACE(FastWriterText(value));
        EXPECT_EQ(CompactJson(value), FastWriterText(value));
        list.append(value);
        everything[FastWriterText(value)] = value;
    }
    everything[withNul] = list;
    // Assigning index 2 of a new array leaves elements 0 and 1 to be written as null.
    everything["nested"]["deeper"][2] = everything;
    EXPECT_EQ(CompactJson(list), FastWriterText(list));
    EXPECT_EQ(CompactJson(everything), FastWriterText(everything));
}

TEST(CompactJson, MatchesTheJsonLibrarysWriterOnEveryAnalogWord) {
    // The counter is wider than a word: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const auto w = static_cast<std::uint16_t>(word);
        for (Encoding encoding : {Encoding::Tenths, Encoding::Raw}) {
            const Json::Value value(AnalogValue(encoding, w));
            ASSERT_EQ(CompactJson(value), FastWriterText(value)) << word;
        }
    }
}

// Texts of reals are remembered per thread: written again, many more values
// than are remembered must still read as the writer writes them.
TEST(CompactJson, RememberedRealsStayTheirValues) {
    // By the second pass the early words' texts may have been replaced by later ones, so both a
    // remembered and a rebuilt text are compared.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint16_t word = 0; word < 3000; ++word) {
            const Json::Value value(AnalogValue(Encoding::Tenths, word));
            ASSERT_EQ(CompactJson(value), FastWriterText(value)) << word << " pass " << pass;
        }
    }
}

TEST(CompactJson, MatchesTheJsonLibrarysWriterOnASnapshot) {
    TestDevice device;
    // Starts behind the 4-byte data id and stops before the stamp. The factor spreads the words,
    // offset 4 giving 524, and the cast keeps the low 16 bits.
    for (std::size_t offset = 4; offset < kTimeStampOffset; offset += 2) {
        PutWordAt(device.data_, offset, static_cast<std::uint16_t>(offset * 131));
    }
    CompleteRoundByHand(device);
    device.GenJsonData();
    device.jsonData_["未映射信号"] = Json::Value();
    // Twice: the second pass takes the remembered texts.
    EXPECT_EQ(CompactJson(device.jsonData_), FastWriterText(device.jsonData_));
    EXPECT_EQ(CompactJson(device.jsonData_), FastWriterText(device.jsonData_));
    // A host may change the live object: a fixed key with a text of its own.
    device.jsonData_["内风机"] = "\"改\"";
    // This member was a boolean; a text in its place must be written by its present type, not by
    // what the key usually holds.
    device.jsonData_["AlertArray"]["回风高温告警"] = "告警";
    EXPECT_EQ(CompactJson(device.jsonData_), FastWriterText(device.jsonData_));
}

// Devices that share a thread write their texts in turn; none may show in
// another's text.
TEST(CompactJson, DevicesTakingTurnsOnOneThreadEachGetTheirOwnText) {
    TestDevice devices[3];
    for (std::size_t d = 0; d < 3; ++d) {
        for (std::size_t offset = 4; offset < kTimeStampOffset; offset += 2) {
            // The factor is 2, 3 or 4 by device, so the word at offset 4 is 8, 12 or 16 and a
            // mixed-up text shows.
            PutWordAt(devices[d].data_, offset, static_cast<std::uint16_t>(offset * (d + 2)));
        }
        CompleteRoundByHand(devices[d]);
        devices[d].GenJsonData();
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (auto& device : devices) {
            ASSERT_EQ(CompactJson(device.jsonData_), FastWriterText(device.jsonData_)) << pass;
        }
    }
    // And on two threads at once, each with devices of its own.
    std::string expected[3];
    // The reference texts are made before the second thread starts; after that both threads only
    // read the snapshots and these strings.
    for (std::size_t d = 0; d < 3; ++d) {
        expected[d] = FastWriterText(devices[d].jsonData_);
    }
    std::atomic<int> wrong{0};
    const auto write = [&](std::size_t first) {
        for (int pass = 0; pass < 200; ++pass) {
            // Steps by two: the call with 0 takes devices 0 and 2, the one with 1 takes device 1,
            // so no device is shared.
            for (std::size_t d = first; d < 3; d += 2) {
                wrong += CompactJson(devices[d].jsonData_) == expected[d] ? 0 : 1;
            }
        }
    };
    std::thread other(write, 1);
    write(0);
    // The thread uses locals by reference, and the count is final only after the join.
    other.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kt9::testing
