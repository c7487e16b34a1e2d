#pragma once

#include "tools/host/history/HistoryCounts.h"
#include "tools/host/line/LineFault.h"
#include "tools/host/line/LineStats.h"
#include "tools/host/line/RtuAnswer.h"

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kt9::host {

// What runs: the line, the unit, the program. First of every run.
struct StartEvent {
    std::string port;
    bool simulated = false;
    int baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    int slave = 1;
    int timeoutMs = 1000;
    int retries = 0;
    bool echo = false;
    std::string rs485;  // "off", "rts-on-send", "rts-after-send"
    int mode = 1;
    std::string version;
    std::optional<std::string> map;  // the signal map file the device loads (mode 1)
};

struct RoundEvent {
    std::string time;  // local, when the cycle starts
};

struct SendSpEvent {
    int dataId = 0;
    unsigned size = 0;
};

// The seven arguments of one CheckThresholdBool call.
struct CheckBoolEvent {
    int level = 0;
    std::string id;
    std::string id2;
    std::string name;
    std::string name2;
    bool active = false;
    unsigned seq = 0;
};

struct CheckThresholdEvent {
    std::string id;
    std::string name;
    float value = 0;
    int level = 0;
};

struct AoReportEvent {
    std::string id;
    float value = 0;
};

// A failed exchange (or the history refusing a record).
struct ErrorEvent {
    std::string what;
    std::optional<RequestInfo> request;  // the request that failed
    std::optional<LineFault> fault;
    int exceptionCode = 0;  // for LineFault::Exception
};

// The object request 801 returns, at the end of a cycle: the device's own
// (request 803), read while the event is handled. Never null. Not copied:
// a copy and its release cost a fifth of the host's work per cycle.
struct SnapshotEvent {
    const Json::Value* data;
    bool fresh = false;                    // this cycle completed a round
    std::optional<std::string> roundTime;  // when the shown round started
    std::optional<double> ageS;            // seconds since the shown round completed
};

struct WriteEvent {
    int code = 0;
    int result = 0;
};

// The port went away, or came back.
struct LinkEvent {
    bool up = false;
    std::string port;
    std::string what;
};

// A unit stopped answering (`downAfter` failed cycles in a row) or answers again.
struct UnitStateEvent {
    bool up = false;
    std::string what;
};

// A line's statistics, or a unit's: those of its exchanges, and its cycles.
struct StatsEvent {
    LineStats::Counts counts;
    std::optional<LatencySummary> latency;
    bool final = false;                        // the run's last
    std::optional<HistoryCounts> history;      // with --history
    std::optional<std::uint64_t> mqttDropped;  // with --mqtt: messages the full queue lost
    std::optional<CycleCounts> cycles = {};    // a unit's
};

// A down unit not tried in a sweep: no cycle, no snapshot.
struct SkippedEvent {
    int nextTry = 0;  // the sweep it is tried in next
};

using EventBody = std::variant<StartEvent, RoundEvent, SendSpEvent, CheckBoolEvent,
                               CheckThresholdEvent, AoReportEvent, ErrorEvent, SnapshotEvent,
                               WriteEvent, LinkEvent, StatsEvent, UnitStateEvent, SkippedEvent>;

// One thing a device call or the line says. Cycle 0 is the cache reload at
// start; events outside any cycle (start, write) carry none. The line's
// events name their line; a unit's name the unit and its line; empty for none.
struct Event {
    std::optional<int> cycle;
    EventBody body;
    std::string line = {};
    std::string unit = {};
};

// Receives every event of a run, each unit's in order.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Emit(const Event& event) = 0;
    // What the sink holds back leaves now: at the end of a unit's cycle.
    virtual void Flush() {}
};

}  // namespace kt9::host
