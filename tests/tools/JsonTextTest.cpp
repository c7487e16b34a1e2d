/*
 * Holds the project's own JSON writer to the text that jsoncpp gives for the same value, byte for
 * byte. Each value takes two paths, OwnText() through json_text::AppendValue and JsoncppText()
 * through jsoncpp's writer, and the two strings must be equal. The last test does the same for
 * whole events, with AppendEventLine against the Json::Value from EventJson. The shared tables
 * collect the texts and numbers where two writers are likely to differ.
 */
#include "tools/host/sinks/JsonLinesSink.h"
#include "tools/host/sinks/JsonText.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kt9::host {
namespace {

// What the sink wrote before it had its own writer.
std::string JsoncppText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return ValidUtf8(Json::writeString(builder, value));
}

std::string OwnText(const Json::Value& value) {
    TextBuffer text;
    json_text::AppendValue(text, value);
    // View() is copied into a string, as the buffer ends with this function.
    return std::string(text.View());
}

// Besides escapes and control characters, these hold the ways in which UTF-8 can be malformed:
// stray bytes, an overlong form, a character cut short, an encoded surrogate and a code point
// above U+10FFFF. The text with a NUL gives its length, 12, because a plain literal would end at
// the NUL.
const std::string kTexts[] = {
    "",
    "plain ascii",
    "回风高温告警",
    "1#回风温度",
    "quote \" backslash \\ slash /",
    std::string("nul \0 inside", 12),
    "\x01\x02\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x7f",
    "latin-1 \xe9t\xe9",
    "lone \xff and \xc0\x80 overlong",
    "cut short \xe5\x9b",
    "surrogate \xed\xa0\x80",
    "above \xf4\x90\x80\x80 max",
    "four bytes \xf0\x9f\x98\x80 ok",
    "GBK \xbb\xd8\xb7\xe7",
    "\xe5\x9b\x9e\"\xe9",
};

// Chosen for their printed form: widened floats that need many digits (0.1F is 0.10000000149011612
// as a double), the change between plain and exponent notation, negative zero, the smallest and
// largest doubles, and values JSON has no number for. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so it is rounded to an even neighbour.
const double kReals[] = {
    0.0,
    -0.0,
    0.1,
    double{0.1F},
    1e-7,
    26.5,
    double{26.5F},
    double{23.6F},
    -17.25,
    -45.0,
    380.0,
    999999999999999.0,
    1e15,
    9007199254740993.0,
    -1e300,
    1e21,
    1e22,
    123456789012345678.0,
    0.160328,
    0.093828,
    22.876833,
    11.590881,
    5e-324,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
};

TEST(JsonTextTest, TextsAreWhatJsoncppWrites) {
    for (const std::string& text : kTexts) {
        EXPECT_EQ(OwnText(Json::Value(text)), JsoncppText(Json::Value(text))) << text;
    }
}

TEST(JsonTextTest, NumbersAreWhatJsoncppWrites) {
    for (const double real : kReals) {
        EXPECT_EQ(OwnText(Json::Value(real)), JsoncppText(Json::Value(real))) << real;
    }
    // The ends of the ranges: the smallest Int64 has no positive counterpart in its type, and the
    // largest UInt64 does not fit a signed one.
    const Json::Value ints[] = {
        Json::Value(0),
        Json::Value(-1),
        Json::Value(std::numeric_limits<int>::min()),
        Json::Value(std::numeric_limits<Json::Int64>::min()),
        Json::Value(std::numeric_limits<Json::Int64>::max()),
        Json::Value(std::numeric_limits<Json::UInt64>::max()),
        Json::Value(4294967295U),
    };
    for (const Json::Value& value : ints) {
        EXPECT_EQ(OwnText(value), JsoncppText(value));
    }
}

TEST(JsonTextTest, NestedValuesAreWhatJsoncppWrites) {
    Json::Value data(Json::objectValue);
    for (const std::string& text : kTexts) {
        // Each text serves as key and as value, so keys are escaped and repaired too, the empty
        // key included.
        data[text] = text;
    }
    // A new member starts as null and becomes an array with the first append.
    Json::Value& list = data["list"];
    for (const double real : kReals) {
        list.append(real);
    }
    list.append(Json::Value(Json::arrayValue));
    list.append(Json::Value(Json::objectValue));
    list.append(Json::Value());
    list.append(true);
    data["AlertArray"]["回风高温告警"] = false;
    EXPECT_EQ(OwnText(data), JsoncppText(data));
    // Compared with a literal, so that the form of an empty object is fixed without jsoncpp's
    // help.
    EXPECT_EQ(OwnText(Json::Value(Json::objectValue)), "{}");
}

TEST(JsonTextTest, ObjectsArraysAndScalarsAreWhatJsoncppWrites) {
    Json::Value object(Json::objectValue);
    object["1#回风温度"] = 23.5;
    object["reals"].append(0.1);
    object["reals"].append(static_cast<double>(12.1F));
    object["reals"].append(1e300);
    object["reals"].append(-0.0);
    object["reals"].append(0.0);
    object["reals"].append(380.0);
    object["ints"].append(-7);
    object["ints"].append(Json::UInt64(std::numeric_limits<std::uint64_t>::max()));
    object["ints"].append(Json::Int64(std::numeric_limits<std::int64_t>::min()));
    object["texts"].append("quote \" backslash \\ slash / tab \t newline \n");
    // The length, 27, is given because of the NUL after "nul "; without it the other control
    // characters would be lost.
    object["texts"].append(std::string("nul \0 bell \a escape \x1b del \x7f", 27));
    object["texts"].append("开启 °C");
    object["empty"] = Json::Value(Json::objectValue);
    object["none"] = Json::Value(Json::arrayValue);
    object["flags"]["on"] = true;
    object["flags"]["off"] = false;
    object["flags"]["null"] = Json::Value();
    // Keys are sorted by bytes, so "Z" (0x5A) comes before "a" (0x61); an order that ignored case
    // would swap them.
    object["Z"] = 1;
    object["a"] = 2;
    for (const Json::Value& value :
         {object, Json::Value(), Json::Value("text"), Json::Value(1.5), Json::Value(true)}) {
        EXPECT_EQ(OwnText(value), JsoncppText(value));
    }
}

// Every kind of event with awkward texts and numbers, with and without a
// cycle, a line and a unit (which fall between the kind's own members):
// the sink's line is what jsoncpp writes for the event's Json::Value.
TEST(JsonTextTest, EventLinesAreWhatJsoncppWrites) {
    // One text with a quote, a backslash, control characters, a line break, a stray byte and a
    // character cut short, used wherever an event takes a string.
    const std::string odd = "名称 \"q\" \\ \x01\x1f\n\xff\xe5\x9b";
    const Json::Value none;
    Json::Value data(Json::objectValue);
    data[odd] = 0.1;
    data["回风温度"] = 23.5;
    data["list"].append(-3);
    LineStats::Counts counts;
    counts.requests = std::numeric_limits<std::uint64_t>::max();
    // The snapshot bodies point to `data` and `none`, which must stay alive and unchanged until
    // the loop below is done.
    const EventBody bodies[] = {
        StartEvent{odd, true, 115200, 'N', 8, 1, 247, 1000, 0, false, "off", 1, odd, odd},
        StartEvent{"sim", false, 9600, 'E', 8, 2, 1, 1000, 3, true, "off", 5, "0.2", std::nullopt},
        RoundEvent{odd},
        SendSpEvent{-5156, 4294967295U},
        CheckBoolEvent{-2, odd, "", odd, "回风高温告警", false, 0},
        CheckBoolEvent{2, "011300010001", "011300010001", "回风高温告警", "", true, 65535},
        CheckThresholdEvent{odd, odd, 0.1F, 1},
        CheckThresholdEvent{"id", "name", -1e-7F, 1},
        CheckThresholdEvent{"id", "name", std::numeric_limits<float>::quiet_NaN(), 1},
        AoReportEvent{odd, std::numeric_limits<float>::infinity()},
        AoReportEvent{odd, 26.5F},
        ErrorEvent{odd, RequestInfo{1, 3, 65535, 125}, LineFault::Exception, 11},
        ErrorEvent{odd, std::nullopt, LineFault::Timeout, 0},
        ErrorEvent{odd, std::nullopt, std::nullopt, 0},
        SnapshotEvent{&data, true, odd, 1e-7},
        SnapshotEvent{&none, false, std::nullopt, std::nullopt},
        WriteEvent{-206, std::numeric_limits<int>::min()},
        LinkEvent{false, odd, odd},
        LinkEvent{true, "/dev/ttyUSB0", "reopened"},
        StatsEvent{counts, LatencySummary{0.093828, 22.876833, 0.1, 1e-7}, true,
                   HistoryCounts{3, 5}, 7},
        StatsEvent{counts, std::nullopt, false, std::nullopt, std::nullopt},
        UnitStateEvent{true, odd},
        UnitStateEvent{false, "2 cycles in a row failed"},
        StatsEvent{counts, std::nullopt, true, std::nullopt, std::nullopt, CycleCounts{9, 4, 1, 3}},
        SkippedEvent{8},
    };
    // From no head at all to a full one with awkward texts; the last has a line but no unit, so
    // the two are left out independently.
    const struct {
        std::optional<int> cycle;
        std::string line;
        std::string unit;
    } heads[] = {
        {std::nullopt, "", ""},
        {0, "trunk-a", "crac-1"},
        {-1, odd, odd},
        {7, "line1", ""},
    };
    // 25 bodies with 4 heads give 100 lines.
    for (const EventBody& body : bodies) {
        for (const auto& head : heads) {
            const Event event{head.cycle, body, head.line, head.unit};
            TextBuffer line;
            AppendEventLine(line, event);
            // jsoncpp sorts the finished object, so AppendEventLine has to put the head's members
            // in their sorted places: in a stats event, for example, "line" falls between
            // "latency_ms" and "link_downs".
            EXPECT_EQ(line.View(), JsoncppText(EventJson(event))) << line.View();
        }
    }
}

}  // namespace
}  // namespace kt9::host
