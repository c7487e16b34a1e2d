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

// What happened on a line during a run.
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

    void Request(bool retry);
    // A complete answer `latencyMs` after the request was sent.
    void Answer(double latencyMs);
    void Fault(LineFault fault);
    void LinkDown() { ++counts_.linkDowns; }
    void SkippedCycle() { ++counts_.skippedCycles; }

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
};

}  // namespace kt9::host
