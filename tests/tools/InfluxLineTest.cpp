/*
 * Checks the line protocol text made for InfluxDB: how keys are escaped, which snapshot values
 * become fields, and when a line is written at all. The first tests call InfluxKey and InfluxLine
 * directly; the last one sends events through an InfluxSink into a temporary file and reads it
 * back.
 */
#include "tools/host/sinks/InfluxSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace kt9::host {
namespace {

// A line break would end the line early, so it becomes an escaped space; a byte that is not UTF-8
// becomes U+FFFD.
TEST(InfluxLineTest, EscapesCommasSpacesAndEqualsSignsInKeys) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"回风温度", "回风温度"},      {"IF 泵出口温度", "IF\\ 泵出口温度"}, {"a,b=c", "a\\,b\\=c"},
        {"two\nlines", "two\\ lines"}, {"caf\xE9", "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InfluxKey(c.text), c.key);
    }
}

TEST(InfluxLineTest, FloatsForNumbersBooleansForAlarmsNothingElse) {
    Json::Value data;
    data["回风温度"] = 23.5;
    data["湿度设定点"] = 50;  // an integer in the snapshot is still a float field
    // The float is widened to double before it is printed, hence 0.10000000149011612 below and not
    // 0.1.
    data["电压检测"] = 0.1f;
    data["1#压缩机"] = "开启";  // text is left out
    data["AlertArray"]["回风高温告警"] = true;
    data["AlertArray"]["地板 溢水"] = false;
    const std::chrono::system_clock::time_point at{std::chrono::nanoseconds(1700000000123456789)};
    EXPECT_EQ(InfluxLine("room 3", "crac,1", data, at),
              "kt9,site=room\\ 3,unit=crac\\,1 "
              "回风温度=23.5,湿度设定点=50,电压检测=0.10000000149011612,"
              "alarm:回风高温告警=true,alarm:地板\\ 溢水=false 1700000000123456789\n");
}

// Text and infinity give no field, and without fields the result is empty, with no line break
// either.
TEST(InfluxLineTest, NoLineWithoutFields) {
    const std::chrono::system_clock::time_point at;
    EXPECT_EQ(InfluxLine("local", "unit", Json::Value(), at), "");
    Json::Value data;
    data["1#压缩机"] = "开启";
    data["坏值"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(InfluxLine("local", "unit", data, at), "");
}

// One line per unit and completed round; a cycle that completed none writes nothing.
TEST(InfluxLineTest, SinkWritesOneLinePerCompletedRound) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        InfluxSink sink(out, "local");
        Json::Value data;
        data["回风温度"] = 23.5;
        // Two of the three snapshots are fresh, so two lines are expected.
        for (const bool fresh : {true, false, true}) {
            sink.Emit(Event{1, RoundEvent{"2026-01-01 00:00:00"}, "line1", "unit"});
            sink.Emit(
                Event{1, SnapshotEvent{&data, fresh, std::nullopt, std::nullopt}, "line1", "unit"});
        }
        sink.Emit(Event{1, StatsEvent{}, "line1"});
    }
    std::rewind(out);
    char text[256];
    int lines = 0;
    while (std::fgets(text, sizeof text, out) != nullptr) {
        ++lines;
        // Only the start is compared, because the timestamp at the end varies.
        EXPECT_EQ(std::string(text).rfind("kt9,site=local,unit=unit 回风温度=23.5 ", 0), 0U)
            << text;
    }
    std::fclose(out);
    EXPECT_EQ(lines, 2);
}

}  // namespace
}  // namespace kt9::host
