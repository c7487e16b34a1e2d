/*
 * Checks, character by character, the text that two sinks print for people. The fixture lends each
 * sink a temporary file, the test emits events, and Written reads the file back. Some events print
 * nothing at once but shape a later line, so the order in which they are emitted matters.
 */
#include "tools/host/sinks/ReadableSink.h"
#include "tools/host/sinks/UnitRowsSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kt9::host {
namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so fclose is not reached when
// tmpfile fails.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class ViewTest : public testing::Test {
protected:
    std::string Written() {
        // The sink writes to this same stream, and C requires a flush or a repositioning between
        // writing and reading it.
        std::fflush(file_.get());
        std::rewind(file_.get());
        std::string text;
        // The character is kept in an int so that EOF stays distinct from the byte 0xFF.
        for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) {
            text += static_cast<char>(c);
        }
        return text;
    }

    std::unique_ptr<std::FILE, FileCloser> file_{std::tmpfile()};
};

StatsEvent Stats(std::uint64_t requests, std::uint64_t timeouts,
                 std::optional<CycleCounts> cycles = std::nullopt) {
    StatsEvent stats;
    stats.counts.requests = requests;
    // Derived so that the figures agree: 30 requests with 2 time-outs give 28 answers. The numbers
    // are unsigned, so time-outs must not exceed requests or this wraps round.
    stats.counts.answers = requests - timeouts;
    stats.counts.timeouts = timeouts;
    stats.final = true;
    stats.cycles = cycles;
    return stats;
}

// A lone unit's figures are its line's: the view adds its cycles only.
TEST_F(ViewTest, AUnitsSummaryFollowsItsLinesWithoutRepeatingIt) {
    ReadableSink sink(file_.get());
    sink.Emit(Event{3, Stats(30, 2), "line1"});
    sink.Emit(Event{3, Stats(30, 2, CycleCounts{3, 1, 0, 0}), "line1", "unit"});
    EXPECT_EQ(Written(),
              "summary  30 requests (0 retries), 28 answers, time-outs: 2\n"
              "  unit summary 3 cycles, 1 failed\n");
}

TEST_F(ViewTest, AUnitOfSeveralShowsItsOwnExchanges) {
    ReadableSink sink(file_.get());
    sink.Emit(Event{16, Stats(378, 8), "bus"});
    // The unit made 58 of the line's 378 requests, so its exchanges are printed after its cycles.
    // The counts 11, 6, 1 and 5 are cycles, failed, times down and sweeps missed; in the test
    // above the last two are 0 and go unprinted.
    sink.Emit(Event{16, Stats(58, 8, CycleCounts{11, 6, 1, 5}), "bus", "b"});
    EXPECT_EQ(Written(),
              "summary  378 requests (0 retries), 370 answers, time-outs: 8\n"
              "  unit summary 11 cycles, 6 failed, down 1 time, 5 sweeps missed; "
              "58 requests (0 retries), 50 answers, time-outs: 8\n");
}

TEST_F(ViewTest, RowsShowEachUnitsStatistics) {
    UnitRowsSink sink(file_.get());
    sink.Emit(Event{16, Stats(378, 8), "bus"});
    // Time-outs of 0 are left out of the row, while 0 failed cycles are still shown.
    sink.Emit(Event{16, Stats(160, 0, CycleCounts{16, 0, 0, 0}), "bus", "a"});
    EXPECT_EQ(Written(),
              "bus summary  378 requests (0 retries), 370 answers, time-outs: 8\n"
              "a summary  16 cycles, 0 failed; 160 requests (0 retries), 160 answers\n");
}

// A down unit not tried keeps its row: the last readings, old, and when it
// is tried next.
TEST_F(ViewTest, ADownUnitNotTriedHasItsRow) {
    UnitRowsSink sink(file_.get());
    Json::Value data;
    data["1#回风温度"] = 23.5;
    data["1#出风温度"] = 16.5;
    data["温度设定点"] = 24.0;
    data["湿度设定点"] = 50.0;
    data["AlertArray"]["回风高温告警"] = true;
    sink.Emit(Event{1, SnapshotEvent{&data, true, "2026-01-01 00:00:00", 0.0}, "bus", "b"});
    // The error prints no line of its own in sweep 2. It comes back in the row of sweep 3 as "last
    // error", with the registers read and the sweep it happened in.
    sink.Emit(
        Event{2, ErrorEvent{"response time-out", RequestInfo{2, 3, 256, 21}, LineFault::Timeout, 0},
              "bus", "b"});
    sink.Emit(Event{2, UnitStateEvent{false, "1 cycles in a row failed"}, "bus", "b"});
    // The number is the sweep of the next try. The readings in this row are those of sweep 1,
    // marked as old.
    sink.Emit(Event{3, SkippedEvent{4}, "bus", "b"});
    // This unit has sent no snapshot and no error, so its row must do without both.
    sink.Emit(Event{3, SkippedEvent{5}, "bus", "never"});
    EXPECT_EQ(Written(),
              "sweep 1  b            up    return air 23.5 °C  supply air 16.5 °C  "
              "setpoints 24.0 °C 50.0 %RH  alarms 1  last error -\n"
              "sweep 2  b down: 1 cycles in a row failed\n"
              "sweep 3  b            down  return air 23.5 °C  supply air 16.5 °C  "
              "setpoints 24.0 °C 50.0 %RH  alarms 1  (old)  last error read 256+21: "
              "response time-out (sweep 2)  next try sweep 4\n"
              "sweep 3  never        down  readings none yet  last error -  next try sweep 5\n");
}

}  // namespace
}  // namespace kt9::host
