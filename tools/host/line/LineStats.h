#pragma once

#include "tools/host/line/LineFault.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kt9::host {

// Latency figures of answered exchanges, in milliseconds.
struct LatencySummary {
    double min = 0;
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

// A unit's cycles as its line's sweeps saw them (cycle 0, the stored
// record, is none).
struct CycleCounts {
    std::uint64_t cycles = 0;        // the unit polled
    std::uint64_t failedCycles = 0;  // an exchange or the device failed
    std::uint64_t timesDown = 0;     // went down (`downAfter` failed cycles in a row)
    std::uint64_t sweepsMissed = 0;  // sweeps it was down and not tried in
};

// What happened on a line during a run, or on the line for one unit.
class LineStats {
public:
    struct Counts {
        std::uint64_t requests = 0;  // every try
        std::uint64_t answers = 0;   // complete, well-formed answers (exceptions included)
        std::uint64_t timeouts = 0;
        std::uint64_t crcErrors = 0;
        std::uint64_t exceptions = 0;
        std::uint64_t wrongSlave = 0;
        std::uint64_t wrongFunction = 0;
        std::uint64_t badLength = 0;
        std::uint64_t echoFaults = 0;
        std::uint64_t ioErrors = 0;
        std::uint64_t retries = 0;  // tries beyond the first
        std::uint64_t linkDowns = 0;
        std::uint64_t skippedCycles = 0;
    };

    // What is counted from now on is counted in `unit` too (null: no more):
    // the line counts once, for itself and for the unit that has the line.
    void CountAlsoIn(LineStats* unit) { also_ = unit; }

    void Request(bool retry);
    // A complete answer `latencyMs` after the request was sent.
    void Answer(double latencyMs);
    void Fault(LineFault fault);
    void LinkDown();
    void SkippedCycle();

    const Counts& Get() const { return counts_; }
    // Nothing before the first answer. Percentiles are within 2 % (histogram buckets).
    std::optional<LatencySummary> Latency() const;

private:
    // Buckets growing by 2 % from 10 µs: 800 of them reach beyond an hour.
    static constexpr std::size_t kBuckets = 800;

    Counts counts_;
    std::array<std::uint32_t, kBuckets> histogram_{};
    std::uint64_t answered_ = 0;
    double min_ = 0;
    double max_ = 0;
    LineStats* also_ = nullptr;
};

}  // namespace kt9::host
