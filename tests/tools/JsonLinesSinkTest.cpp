/*
 * Pins down the exact JSON text that JsonLinesSink writes for events, and when that text reaches
 * the file. An event goes into the sink, stays in its buffer until Flush() or until the buffer has
 * grown large enough, and is then read back from a temporary file. Since whole lines are compared,
 * the order of members, the form of numbers and the choice between null and a left-out member are
 * all part of what is tested.
 */
#include "tools/host/sinks/JsonLinesSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kt9::host {
namespace {

// Lets unique_ptr close a C stream. unique_ptr skips its deleter for a null pointer, so fclose is
// not called when tmpfile fails.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the stream from the start to its end. The sink writes through the same FILE, so the rewind
// is needed between writing and reading, and reading up to EOF leaves the position where later
// writes append.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    // `c` stays an int, so that a byte 0xFF in the file is not taken for EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// What the sink writes for `event`.
std::string Emitted(const Event& event) {
    // Declared before the sink, which gets only the raw pointer, so the file is closed after the
    // sink is gone.
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    JsonLinesSink sink(file.get());
    sink.Emit(event);
    // One short line stays in the buffer, so without this the file would still be empty.
    sink.Flush();
    return Contents(file.get());
}

// One event and its expected text, without the line break. A SnapshotEvent holds a pointer to its
// data, so the Json::Value it points to must outlive the case.
struct EventCase {
    Event event;
    const char* line;
};

// Members come sorted by name, with cycle, line and unit sorted in among the others. A missing
// cycle, line or unit is left out, as are the history, MQTT and cycle counts of a stats event; a
// missing map, request, fault, round time, age or latency is written as null.
TEST(JsonLinesSinkTest, EachEventIsOneLineWithItsFields) {
    Json::Value data(Json::objectValue);
    data["1#回风温度"] = 23.5;
    // A default Json::Value is null, which gives "data":null, unlike the empty object.
    const Json::Value none;
    // The counters not set here stay at zero and still appear in the stats lines, for example
    // "bad_length":0.
    LineStats::Counts counts;
    counts.requests = 12;
    counts.answers = 10;
    counts.timeouts = 1;
    counts.crcErrors = 1;
    counts.retries = 2;
    // Positions matter in these initializers: LatencySummary{1.0, 2.0, 4.0, 8.0} comes out as min
    // 1, p50 2, p99 4, max 8, and CycleCounts{9, 4, 1, 3} as 9 cycles, 4 failed, 1 time down, 3
    // sweeps missed. An exception_code is written only for LineFault::Exception, so the 0 of the
    // time-out case does not show.
    const EventCase cases[] = {
        {{std::nullopt, StartEvent{"/dev/ttyUSB0", false, 9600, 'E', 8, 1, 3, 1000, 2, true,
                                   "rts-on-send", 1, "0.2.0", std::nullopt}},
         R"({"baud":9600,"data_bits":8,"echo":true,"event":"start","map":null,"mode":1,)"
         R"("parity":"E","port":"/dev/ttyUSB0","retries":2,"rs485":"rts-on-send",)"
         R"("simulated":false,"slave":3,"stop_bits":1,"timeout_ms":1000,"version":"0.2.0"})"},
        {{1, RoundEvent{"2024-03-05 07:04:09"}},
         R"({"cycle":1,"event":"round","time":"2024-03-05 07:04:09"})"},
        {{2, SendSpEvent{5156, 551}}, R"({"cycle":2,"data_id":5156,"event":"send_sp","size":551})"},
        {{3, CheckBoolEvent{2, "011300010001", "011300010001", "回风高温告警", "回风高温告警", true,
                            1}},
         R"({"active":true,"cycle":3,"event":"check_bool","id":"011300010001",)"
         R"("id2":"011300010001","level":2,"name":"回风高温告警","name2":"回风高温告警","seq":1})"},
        {{1, CheckThresholdEvent{"011600011001", "1#回风温度", 23.5F, 1}},
         R"({"cycle":1,"event":"check_threshold","id":"011600011001","level":1,)"
         R"("name":"1#回风温度","value":23.5})"},
        {{1, AoReportEvent{"011100010001", 45.0F}},
         R"({"cycle":1,"event":"ao_report","id":"011100010001","value":45.0})"},
        {{4, ErrorEvent{"response time-out", RequestInfo{1, 3, 1280, 75}, LineFault::Timeout, 0}},
         R"({"count":75,"cycle":4,"event":"error","fault":"timeout","function":3,)"
         R"("register":1280,"what":"response time-out"})"},
        {{5, ErrorEvent{"exception answer, code 6", RequestInfo{1, 6, 768, 1}, LineFault::Exception,
                        6}},
         R"({"count":1,"cycle":5,"event":"error","exception_code":6,"fault":"exception",)"
         R"("function":6,"register":768,"what":"exception answer, code 6"})"},
        {{0, ErrorEvent{"no usable record in the history", std::nullopt, std::nullopt, 0}},
         R"({"count":null,"cycle":0,"event":"error","fault":null,"function":null,)"
         R"("register":null,"what":"no usable record in the history"})"},
        {{1, SnapshotEvent{&data, true, std::string("2024-03-05 07:04:09"), 0.5}},
         R"({"age_s":0.5,"cycle":1,"data":{"1#回风温度":23.5},"event":"snapshot","fresh":true,)"
         R"("round_time":"2024-03-05 07:04:09"})"},
        {{1, SnapshotEvent{&none, false, std::nullopt, std::nullopt}},
         R"({"age_s":null,"cycle":1,"data":null,"event":"snapshot","fresh":false,)"
         R"("round_time":null})"},
        {{std::nullopt, WriteEvent{206, 1}}, R"({"code":206,"event":"write","result":1})"},
        {{7, LinkEvent{false, "/dev/ttyUSB0", "cannot read /dev/ttyUSB0: Input/output error"}},
         R"({"cycle":7,"event":"link","port":"/dev/ttyUSB0","state":"down",)"
         R"("what":"cannot read /dev/ttyUSB0: Input/output error"})"},
        {{9,
          StatsEvent{counts, LatencySummary{1.0, 2.0, 4.0, 8.0}, true, std::nullopt, std::nullopt}},
         R"({"answers":10,"bad_length":0,"crc_errors":1,"cycle":9,"echo_faults":0,)"
         R"("event":"stats","exceptions":0,"final":true,"io_errors":0,)"
         R"("latency_ms":{"max":8.0,"min":1.0,"p50":2.0,"p99":4.0},"link_downs":0,)"
         R"("requests":12,"retries":2,"skipped_cycles":0,"timeouts":1,"wrong_function":0,)"
         R"("wrong_slave":0})"},
        {{9, StatsEvent{counts, std::nullopt, false, HistoryCounts{3, 5}, std::nullopt}},
         R"({"answers":10,"bad_length":0,"crc_errors":1,"cycle":9,"echo_faults":0,)"
         R"("event":"stats","exceptions":0,"final":false,"history_dropped":5,)"
         R"("history_waiting":3,"io_errors":0,"latency_ms":null,"link_downs":0,)"
         R"("requests":12,"retries":2,"skipped_cycles":0,"timeouts":1,"wrong_function":0,)"
         R"("wrong_slave":0})"},
        {{4, UnitStateEvent{false, "2 cycles in a row failed"}, "trunk-a", "crac-2"},
         R"({"cycle":4,"event":"unit_state","line":"trunk-a","state":"down","unit":"crac-2",)"
         R"("what":"2 cycles in a row failed"})"},
        {{6, UnitStateEvent{true, "answers again"}, "trunk-a", "crac-2"},
         R"({"cycle":6,"event":"unit_state","line":"trunk-a","state":"up","unit":"crac-2",)"
         R"("what":"answers again"})"},
        {{2, SendSpEvent{5156, 551}, "trunk-b", "crac-5"},
         R"({"cycle":2,"data_id":5156,"event":"send_sp","line":"trunk-b","size":551,)"
         R"("unit":"crac-5"})"},
        {{std::nullopt, LinkEvent{true, "/dev/ttyUSB1", "reopened"}, "trunk-b"},
         R"({"event":"link","line":"trunk-b","port":"/dev/ttyUSB1","state":"up",)"
         R"("what":"reopened"})"},
        {{9, StatsEvent{counts, std::nullopt, false, std::nullopt, 7}},
         R"({"answers":10,"bad_length":0,"crc_errors":1,"cycle":9,"echo_faults":0,)"
         R"("event":"stats","exceptions":0,"final":false,"io_errors":0,"latency_ms":null,)"
         R"("link_downs":0,"mqtt_dropped":7,"requests":12,"retries":2,"skipped_cycles":0,)"
         R"("timeouts":1,"wrong_function":0,"wrong_slave":0})"},
        {{9,
          StatsEvent{counts, std::nullopt, true, std::nullopt, std::nullopt,
                     CycleCounts{9, 4, 1, 3}},
          "bus", "b"},
         R"({"answers":10,"bad_length":0,"crc_errors":1,"cycle":9,"cycles":9,"echo_faults":0,)"
         R"("event":"stats","exceptions":0,"failed_cycles":4,"final":true,"io_errors":0,)"
         R"("latency_ms":null,"line":"bus","link_downs":0,"requests":12,"retries":2,)"
         R"("skipped_cycles":0,"sweeps_missed":3,"timeouts":1,"times_down":1,"unit":"b",)"
         R"("wrong_function":0,"wrong_slave":0})"},
        {{7, SkippedEvent{8}, "bus", "b"},
         R"({"cycle":7,"event":"skipped","line":"bus","next_try":8,"unit":"b"})"},
    };
    // Emitted() makes a new file and sink for each case, so no case can depend on the one before.
    for (const auto& c : cases) {
        EXPECT_EQ(Emitted(c.event), std::string(c.line) + "\n");
    }
}

TEST(JsonLinesSinkTest, LinesWaitForFlushOrAFullBuffer) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    JsonLinesSink sink(file.get());
    sink.Emit(Event{1, RoundEvent{"2024-03-05 07:04:09"}, "line1", "unit"});
    sink.Emit(Event{1, SendSpEvent{5156, 551}, "line1", "unit"});
    // Two events are in the sink by now, yet nothing has reached the file.
    EXPECT_EQ(Contents(file.get()), "");
    sink.Flush();
    EXPECT_EQ(
        Contents(file.get()),
        R"({"cycle":1,"event":"round","line":"line1","time":"2024-03-05 07:04:09","unit":"unit"})"
        "\n"
        R"({"cycle":1,"data_id":5156,"event":"send_sp","line":"line1","size":551,"unit":"unit"})"
        "\n");
    // Past the buffer's size the lines leave without Flush(), whole.
    const std::string id(1000, 'x');
    std::size_t emitted = 0;
    // The ids alone add up to at least kFlushAt bytes. With a threshold of 5000, five turns would
    // run, and each line is longer than its id of 1000, so the total must pass the threshold.
    for (; emitted * id.size() < JsonLinesSink::kFlushAt; ++emitted) {
        sink.Emit(Event{2, AoReportEvent{id, 1.5F}});
    }
    // Read without a Flush() since the loop, so the new lines got here because the buffer was
    // full. The two earlier lines are included.
    const std::string text = Contents(file.get());
    EXPECT_GT(text.size(), JsonLinesSink::kFlushAt);
    // A line break at the end shows that the sink did not cut a line where the threshold fell.
    EXPECT_EQ(text.back(), '\n');
}

TEST(JsonLinesSinkTest, BytesThatAreNotUtf8AreReplaced) {
    // 0xFF cannot occur in UTF-8. It comes out as the three bytes EF BF BD, which are U+FFFD; the
    // expected text is not a raw literal, because it needs those escapes.
    const Event event{1, AoReportEvent{"id\xff", 1.5F}};
    EXPECT_EQ(Emitted(event),
              "{\"cycle\":1,\"event\":\"ao_report\",\"id\":\"id\xEF\xBF\xBD\",\"value\":1.5}\n");
}

}  // namespace
}  // namespace kt9::host
