#include "tools/host/line/LineStats.h"
#include "tools/host/line/LineTiming.h"

#include <gtest/gtest.h>

#include <optional>

namespace kt9::host {
namespace {

TEST(LineStatsTest, CountsEachFaultUnderItsName) {
    LineStats stats;
    const LineFault faults[] = {
        LineFault::Timeout,   LineFault::Timeout,    LineFault::Crc,
        LineFault::Exception, LineFault::WrongSlave, LineFault::BadLength,
        LineFault::Echo,      LineFault::Io,         LineFault::WrongFunction};
    for (const auto fault : faults) {
        stats.Fault(fault);
    }
    stats.Request(false);
    stats.Request(true);
    stats.Request(true);
    const auto& c = stats.Get();
    EXPECT_EQ(c.timeouts, 2U);
    EXPECT_EQ(c.crcErrors, 1U);
    EXPECT_EQ(c.exceptions, 1U);
    EXPECT_EQ(c.wrongSlave, 1U);
    EXPECT_EQ(c.badLength, 1U);
    EXPECT_EQ(c.echoFaults, 1U);
    EXPECT_EQ(c.ioErrors, 1U);
    EXPECT_EQ(c.wrongFunction, 1U);
    EXPECT_EQ(c.requests, 3U);
    EXPECT_EQ(c.retries, 2U);
    EXPECT_FALSE(stats.Latency());
}

TEST(LineStatsTest, LatencyPercentilesWithinTwoPercent) {
    LineStats stats;
    for (int ms = 1; ms <= 100; ++ms) {
        stats.Answer(ms);
    }
    const auto latency = stats.Latency();
    ASSERT_TRUE(latency);
    EXPECT_EQ(latency->min, 1.0);
    EXPECT_EQ(latency->max, 100.0);
    EXPECT_NEAR(latency->p50, 50.0, 1.0);
    EXPECT_NEAR(latency->p99, 99.0, 2.0);
    EXPECT_EQ(stats.Get().answers, 100U);
}

// The line counts everything, a unit what happened while it had the line.
TEST(LineStatsTest, CountsAlsoInTheUnitThatHasTheLine) {
    LineStats line;
    LineStats a;
    LineStats b;
    const auto exchange = [&line](double latencyMs, std::optional<LineFault> fault) {
        line.Request(false);
        if (fault) {
            line.Fault(*fault);
        } else {
            line.Answer(latencyMs);
        }
    };
    exchange(1.0, std::nullopt);  // nobody's
    line.CountAlsoIn(&a);
    exchange(2.0, std::nullopt);
    exchange(0, LineFault::Timeout);
    line.Request(true);
    line.LinkDown();
    line.CountAlsoIn(&b);
    exchange(8.0, std::nullopt);
    line.SkippedCycle();
    line.CountAlsoIn(nullptr);
    exchange(0, LineFault::Crc);

    const auto& all = line.Get();
    EXPECT_EQ(all.requests, 6U);
    EXPECT_EQ(all.answers, 3U);
    EXPECT_EQ(all.timeouts, 1U);
    EXPECT_EQ(all.crcErrors, 1U);
    EXPECT_EQ(all.retries, 1U);
    EXPECT_EQ(all.linkDowns, 1U);
    EXPECT_EQ(all.skippedCycles, 1U);
    EXPECT_EQ(line.Latency()->max, 8.0);

    EXPECT_EQ(a.Get().requests, 3U);
    EXPECT_EQ(a.Get().answers, 1U);
    EXPECT_EQ(a.Get().timeouts, 1U);
    EXPECT_EQ(a.Get().retries, 1U);
    EXPECT_EQ(a.Get().linkDowns, 1U);
    EXPECT_EQ(a.Get().crcErrors, 0U);
    EXPECT_EQ(a.Latency()->min, 2.0);
    EXPECT_EQ(a.Latency()->max, 2.0);

    EXPECT_EQ(b.Get().requests, 1U);
    EXPECT_EQ(b.Get().answers, 1U);
    EXPECT_EQ(b.Get().skippedCycles, 1U);
    EXPECT_EQ(b.Get().timeouts + b.Get().crcErrors + b.Get().linkDowns, 0U);
    EXPECT_EQ(b.Latency()->p50, 8.0);
}

TEST(LineTimingTest, CharactersFramesAndTheSilentInterval) {
    const LineTiming plain(9600, 8, false, 1);  // 10 bits
    EXPECT_EQ(plain.Character().count(), 1042);
    EXPECT_EQ(plain.Frame(8).count(), 8 * 1042);
    EXPECT_EQ(plain.SilentInterval().count(), 3647);
    const LineTiming parity(9600, 8, true, 1);  // 11 bits
    EXPECT_EQ(parity.Character().count(), 1146);
    const LineTiming fast(115200, 8, false, 1);
    EXPECT_EQ(fast.SilentInterval().count(), 1750);
    const LineTiming edge(19200, 8, false, 1);
    EXPECT_EQ(edge.SilentInterval().count(), 1824);
}

}  // namespace
}  // namespace kt9::host
