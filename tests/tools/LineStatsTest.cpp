#include "tools/host/line/LineStats.h"
#include "tools/host/line/LineTiming.h"

#include <gtest/gtest.h>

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
