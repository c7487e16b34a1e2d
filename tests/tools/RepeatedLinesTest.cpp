/*
 * Checks that a cache of report lines changes nothing in the output: each event is written once
 * through the cache and once afresh, and the two texts must be equal. The cache lives through all
 * rounds of a run, since only a later round can reuse what an earlier one left. The runs change
 * one member of a report, interleave two units, or add and drop reports so that the rest move to
 * other places.
 */
#include "tools/host/sinks/RepeatedLines.h"

#include "tools/host/sinks/JsonLinesSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kt9::host {
namespace {

// A round's reports of one unit, as a device makes them.
std::vector<Event> Round(int cycle, const std::string& unit, const std::string& line) {
    // Rounds of one unit differ in the cycle alone, so from the second round on the cache meets
    // reports it has already written.
    return {
        {cycle,
         CheckBoolEvent{2, "011300010001", "011300010001", "回风高温告警", "回风高温告警", false,
                        1},
         line, unit},
        {cycle,
         CheckBoolEvent{2, "011300020001", "011300020001", "回风低温告警", "回风低温告警", true, 2},
         line, unit},
        {cycle, CheckThresholdEvent{"011600011001", "1#回风温度", 23.5F, 1}, line, unit},
        {cycle, CheckThresholdEvent{"011600021001", "1#回风湿度", 0.0F, 1}, line, unit},
        {cycle, AoReportEvent{"011100010001", 45.0F}, line, unit},
    };
}

// Every line the cache writes over `rounds` must be the one written afresh.
void ExpectSameLines(const std::vector<std::vector<Event>>& rounds) {
    // One cache serves all the rounds, while both buffers are new for each event, so a comparison
    // covers exactly one line.
    RepeatedLines reports;
    for (const auto& round : rounds) {
        for (const auto& event : round) {
            TextBuffer cached;
            TextBuffer fresh;
            reports.Append(cached, event);
            AppendEventLine(fresh, event);
            ASSERT_EQ(cached.View(), fresh.View());
        }
    }
}

struct ChangeCase {
    const char* name;
    std::function<void(Event&)> change;  // made to the second report of the third round
};

TEST(RepeatedLinesTest, AReportThatChangedInAnyMemberIsWrittenAfresh) {
    // Turns a change to the report into a change to the event around it. The inner lambda copies
    // the function, because the reference passed in may be gone by the time the change is made.
    // std::get throws if the event holds another kind of report.
    const auto boolReport = [](const std::function<void(CheckBoolEvent&)>& change) {
        return [change](Event& event) { change(std::get<CheckBoolEvent>(event.body)); };
    };
    const auto thresholdReport = [](const std::function<void(CheckThresholdEvent&)>& change) {
        return [change](Event& event) {
            // The place to be changed holds a bool report, so it is first replaced by a threshold
            // report of the same cycle, line and unit. These cases therefore also change the kind
            // of report found at that place.
            event = Event{event.cycle, CheckThresholdEvent{"011600011001", "1#回风温度", 23.5F, 1},
                          event.line, event.unit};
            change(std::get<CheckThresholdEvent>(event.body));
        };
    };
    // The values include ones where a simple comparison misleads: -0.0 equals 0.0 though its sign
    // differs, and not-a-number does not even equal itself. Others change a length, such as seq 12
    // in place of 2, or add a byte that is not valid UTF-8.
    const ChangeCase cases[] = {
        {"nothing", [](Event&) {}},
        {"active", boolReport([](CheckBoolEvent& e) { e.active = !e.active; })},
        {"level", boolReport([](CheckBoolEvent& e) { e.level = 3; })},
        {"id", boolReport([](CheckBoolEvent& e) { e.id = "011300020002"; })},
        {"id2", boolReport([](CheckBoolEvent& e) { e.id2 = "x"; })},
        {"name", boolReport([](CheckBoolEvent& e) { e.name = "回风低温"; })},
        {"name2", boolReport([](CheckBoolEvent& e) { e.name2 += "\xff"; })},
        {"seq", boolReport([](CheckBoolEvent& e) { e.seq = 12; })},
        {"line", [](Event& e) { e.line = "trunk-b"; }},
        {"no cycle", [](Event& e) { e.cycle.reset(); }},
        {"threshold value", thresholdReport([](CheckThresholdEvent& e) { e.value = 23.6F; })},
        {"negative zero", thresholdReport([](CheckThresholdEvent& e) { e.value = -0.0F; })},
        {"not a number", thresholdReport([](CheckThresholdEvent& e) { e.value = std::nanf(""); })},
        {"threshold name", thresholdReport([](CheckThresholdEvent& e) { e.name = "2#回风温度"; })},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<Event>> rounds;
        for (int cycle = 8; cycle <= 11; ++cycle) {  // the cycle gains a digit
            rounds.push_back(Round(cycle, "crac-1", "trunk-a"));
        }
        // This is the second report of cycle 10, the round in which the cycle grows from one digit
        // to two. Cycle 11 returns to the unchanged report, so a changed line kept too long would
        // show as well.
        test.change(rounds[2][1]);
        ExpectSameLines(rounds);
    }
}

TEST(RepeatedLinesTest, UnitsKeepTheirOwnLines) {
    // Two units of two lines, their reports interleaved as two lines' threads
    // make them, one with a reading of its own.
    std::vector<std::vector<Event>> rounds;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        auto first = Round(cycle, "crac-1", "trunk-a");
        auto second = Round(cycle, "crac-2", "trunk-b");
        // The third report is the temperature, 23.5 for the other unit, so lines mixed up between
        // the units would differ in a value too.
        std::get<CheckThresholdEvent>(second[2].body).value = 19.5F;
        std::vector<Event> both;
        // Both rounds hold the same number of reports, so one index serves both.
        for (std::size_t i = 0; i < first.size(); ++i) {
            both.push_back(first[i]);
            both.push_back(second[i]);
        }
        rounds.push_back(both);
    }
    ExpectSameLines(rounds);
}

TEST(RepeatedLinesTest, ARoundWithMoreOrFewerReportsKeepsTheLinesRight) {
    auto shorter = Round(2, "crac-1", "trunk-a");
    // Each later report moves one place forward in this round and, with the first one doubled in
    // the next, one place back, so a line kept by position alone would be wrong. At the end cycle
    // 4 comes twice, where even the cycle repeats.
    shorter.erase(shorter.begin());  // the first alarm is no longer reported
    auto longer = Round(3, "crac-1", "trunk-a");
    longer.insert(longer.begin(), longer[0]);
    ExpectSameLines({Round(1, "crac-1", "trunk-a"), shorter, longer, Round(4, "crac-1", "trunk-a"),
                     Round(4, "crac-1", "trunk-a")});
}

}  // namespace
}  // namespace kt9::host
