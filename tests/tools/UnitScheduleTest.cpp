#include "tools/host/run/UnitSchedule.h"

#include <gtest/gtest.h>

#include <string>

namespace kt9::host {
namespace {

using Change = UnitSchedule::Change;

// Each sweep of a case: whether the unit answers when it is polled. The
// expected line marks per sweep: '.' polled and fine, 'D' polled and goes
// down, 'U' polled and comes up, '-' polled, no change, ' ' not polled.
struct ScheduleCase {
    const char* name;
    int downAfter;
    int retryEvery;
    const char* answers;  // per sweep from 1: 'y' answers, 'n' does not
    const char* expected;
};

TEST(UnitScheduleTest, DownAfterFailuresInARowTriedEveryNSweepsUpOnAnswer) {
    const ScheduleCase cases[] = {
        {"always answers", 3, 10, "yyyyy", "....."},
        {"failures apart never take it down", 2, 3, "ynynyn", ".-.-.-"},
        {"down on the third failure in a row", 3, 2, "ynnnnnny", ".--D - U"},
        {"tried every sweep", 1, 1, "nnny", "D--U"},
        {"retried from the sweep it went down in", 2, 3, "nnnnnnnyy", "-D  -  U."},
        {"fails again after coming up", 1, 2, "nnynn", "D UD "},
        {"never down", 0, 5, "nnnnnny", "------."},
    };
    for (const auto& c : cases) {
        UnitSchedule schedule(c.downAfter, c.retryEvery);
        std::string got;
        bool down = false;
        for (int sweep = 1; c.answers[sweep - 1] != '\0'; ++sweep) {
            if (!schedule.Due(sweep)) {
                got += ' ';
                continue;
            }
            const bool ok = c.answers[sweep - 1] == 'y';
            switch (schedule.Record(sweep, ok)) {
                case Change::Down: got += 'D'; break;
                case Change::Up: got += 'U'; break;
                case Change::None: got += ok ? '.' : '-'; break;
            }
            down = got.back() == 'D' || (down && got.back() != 'U');
            EXPECT_EQ(schedule.Down(), down) << c.name << ", sweep " << sweep;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(UnitScheduleTest, NextTryIsTheNextSweepItIsPolledIn) {
    UnitSchedule schedule(1, 3);
    EXPECT_EQ(schedule.NextTry(3), 4) << "a unit that is up: every sweep";
    ASSERT_EQ(schedule.Record(4, false), Change::Down);
    const int next[][2] = {{4, 7}, {5, 7}, {6, 7}, {7, 10}, {8, 10}, {11, 13}};
    for (const auto& [sweep, expected] : next) {
        EXPECT_EQ(schedule.NextTry(sweep), expected) << "sweep " << sweep;
        EXPECT_TRUE(schedule.Due(expected)) << "sweep " << sweep;
    }
}

}  // namespace
}  // namespace kt9::host
