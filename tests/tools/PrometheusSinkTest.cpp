/*
 * Feeds events to a metrics sink that answers HTTP on a loopback port, then fetches its page over
 * a plain socket and looks for whole sample lines. The main test scrapes the same sink twice,
 * after the start events and again after two rounds, so the second page shows what the sink has
 * kept from earlier events. The other test checks that a second sink cannot take a port the first
 * still holds.
 */
#include "tools/host/sinks/PrometheusSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kt9::host {
namespace {

// The body of GET /metrics from 127.0.0.1:`port`.
std::string Scrape(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // With HTTP/1.0 and no keep-alive the server closes the connection after its answer. The
        // read loop below counts on that, as it ends only when read returns 0 or an error.
        const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(fd);
    // The headers end at the first blank line. A failed connection or a short write leaves the
    // reply empty, and the caller then gets an empty string.
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// The newlines on both sides make this a match of a whole line: a sample ending in "} 2" is not
// found in one ending in "} 20". A sample on the very first line of the text would not be found,
// as no newline precedes it.
bool Has(const std::string& text, const std::string& sample) {
    return text.find("\n" + sample + "\n") != std::string::npos;
}

// A unit's statistics; without `cycles`, a line's.
StatsEvent Stats(std::uint64_t requests, std::uint64_t timeouts,
                 std::optional<CycleCounts> cycles = std::nullopt) {
    StatsEvent stats;
    stats.counts.requests = requests;
    stats.counts.timeouts = timeouts;
    stats.cycles = cycles;
    return stats;
}

// Two units on one line in mode 5: thresholds from check_bool, each unit's
// own counters, the state going down and up again.
TEST(PrometheusSinkTest, ThresholdsCountersAndUnitState) {
    // Port 0 lets the system pick a free port, and Port() tells which one it was.
    PrometheusSink sink("127.0.0.1:0");
    ASSERT_GT(sink.Port(), 0);
    StartEvent start;
    start.mode = 5;
    for (const char* unit : {"crac-1", "crac-2"}) {
        sink.Emit(Event{std::nullopt, start, "line1", unit});
    }
    // Before any round the started units already have their samples: not up, and with counters at
    // 0.
    std::string text = Scrape(sink.Port());
    EXPECT_TRUE(Has(text, R"(kt9_unit_up{unit="crac-1"} 0)")) << text;
    EXPECT_TRUE(Has(text, R"(kt9_requests_total{line="line1",unit="crac-2"} 0)")) << text;

    // The snapshot event carries a pointer to this value, so it has to outlive the Emit below.
    Json::Value data;
    data["1#回风温度"] = 31.5;
    data["1#压缩机"] = "开启";
    data["AlertArray"]["回风高温告警"] = true;
    sink.Emit(Event{1, RoundEvent{"2026-01-01 00:00:00"}, "line1", "crac-1"});
    sink.Emit(Event{
        1,
        CheckBoolEvent{1, "1#回风温度", "011600011001", "31.5", "当前值31.5高于阈值:30", true, 1},
        "line1", "crac-1"});
    sink.Emit(Event{1, SnapshotEvent{&data, true, "2026-01-01 00:00:00", 0.0}, "line1", "crac-1"});
    // An event without a unit holds the line's figures, here the sum of its units': 10 = 6 + 4,
    // then 25 = 20 + 5. The figures are running totals, so after the second round crac-1 must show
    // 20 requests and not 26.
    sink.Emit(Event{1, Stats(10, 1), "line1"});
    sink.Emit(Event{1, Stats(6, 0, CycleCounts{1, 0, 0, 0}), "line1", "crac-1"});
    sink.Emit(Event{1, Stats(4, 1, CycleCounts{1, 1, 0, 0}), "line1", "crac-2"});
    sink.Emit(Event{2, Stats(25, 3), "line1"});
    sink.Emit(Event{2, Stats(20, 0, CycleCounts{2, 0, 0, 0}), "line1", "crac-1"});
    // The cycle counts are, in order, cycles, failed cycles, times down and sweeps missed; the
    // samples expected for crac-2 below are read from them.
    sink.Emit(Event{2, Stats(5, 3, CycleCounts{2, 2, 1, 0}), "line1", "crac-2"});
    sink.Emit(Event{2, UnitStateEvent{false, "no answer"}, "line1", "crac-2"});
    text = Scrape(sink.Port());
    EXPECT_TRUE(
        Has(text, R"(kt9_threshold_active{id="011600011001",name="1#回风温度",unit="crac-1"} 1)"))
        << text;
    EXPECT_TRUE(Has(text, R"(kt9_signal{id="",name="1#回风温度",unit="crac-1"} 31.5)")) << text;
    EXPECT_EQ(text.find("1#压缩机"), std::string::npos) << "text readings are left out";
    EXPECT_TRUE(Has(text, R"(kt9_alarm_active{id="",name="回风高温告警",unit="crac-1"} 1)"))
        << text;
    EXPECT_TRUE(Has(text, R"(kt9_unit_up{unit="crac-1"} 1)")) << text;
    EXPECT_TRUE(Has(text, R"(kt9_unit_up{unit="crac-2"} 0)")) << text;
    const char* counters[] = {
        R"(kt9_requests_total{line="line1",unit="crac-1"} 20)",
        R"(kt9_timeouts_total{line="line1",unit="crac-1"} 0)",
        R"(kt9_cycles_total{line="line1",unit="crac-1"} 2)",
        R"(kt9_failed_cycles_total{line="line1",unit="crac-1"} 0)",
        R"(kt9_requests_total{line="line1",unit="crac-2"} 5)",
        R"(kt9_timeouts_total{line="line1",unit="crac-2"} 3)",
        R"(kt9_failed_cycles_total{line="line1",unit="crac-2"} 2)",
        R"(kt9_times_down_total{line="line1",unit="crac-2"} 1)",
        R"(kt9_sweeps_missed_total{line="line1",unit="crac-2"} 0)",
    };
    for (const char* counter : counters) {
        EXPECT_TRUE(Has(text, counter)) << counter << "\n" << text;
    }
    // The value is a time, so only the name and label are looked for. No round or snapshot was
    // sent for crac-2, so it must have no such sample, although it has statistics.
    EXPECT_NE(text.find("kt9_last_round_timestamp_seconds{unit=\"crac-1\"}"), std::string::npos);
    EXPECT_EQ(text.find("kt9_last_round_timestamp_seconds{unit=\"crac-2\"}"), std::string::npos);
}

TEST(PrometheusSinkTest, AnAddressInUseIsRefused) {
    const PrometheusSink first("127.0.0.1:0");
    // The first sink is still alive here and holds the port, so the constructor of the second has
    // to throw.
    EXPECT_THROW(PrometheusSink("127.0.0.1:" + std::to_string(first.Port())), std::exception);
}

}  // namespace
}  // namespace kt9::host
