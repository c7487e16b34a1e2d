/*
 * Counts what happens on a line and summarises answer latencies without storing each one. Every
 * recording method updates its own counters, then repeats the call on the linked object if there
 * is one, so a line and its current unit stay in step. Latencies go into a histogram with
 * geometrically growing buckets, from which percentiles are read later.
 */
#include "tools/host/line/LineStats.h"

#include <algorithm>
#include <cmath>

namespace kt9::host {
namespace {

constexpr double kFirstBucketMs = 0.01;
constexpr double kGrowth = 1.02;

std::size_t BucketOf(double ms, std::size_t buckets) {
    if (ms <= kFirstBucketMs) {
        return 0;
    }
    // Rounding up picks the first bucket whose top reaches `ms`: 1 ms gives ceil(232.55) = 233,
    // whose top is about 1.009 ms. Anything beyond the last bucket lands in it.
    const double index = std::ceil(std::log(ms / kFirstBucketMs) / std::log(kGrowth));
    return std::min(static_cast<std::size_t>(index), buckets - 1);
}

double BucketTop(std::size_t bucket) {
    return kFirstBucketMs * std::pow(kGrowth, static_cast<double>(bucket));
}

}  // namespace

void LineStats::Request(bool retry) {
    ++counts_.requests;
    counts_.retries += retry ? 1 : 0;
    if (also_ != nullptr) {
        also_->Request(retry);
    }
}

void LineStats::Answer(double latencyMs) {
    ++counts_.answers;
    // The first answer sets both extremes, since their initial 0 would otherwise stay the minimum.
    min_ = answered_ == 0 ? latencyMs : std::min(min_, latencyMs);
    max_ = answered_ == 0 ? latencyMs : std::max(max_, latencyMs);
    ++answered_;
    ++histogram_[BucketOf(latencyMs, kBuckets)];
    if (also_ != nullptr) {
        also_->Answer(latencyMs);
    }
}

void LineStats::Fault(LineFault fault) {
    // Exceptions are answers too: counted there and here.
    static constexpr std::uint64_t Counts::*kCounters[] = {
        &Counts::timeouts,      &Counts::crcErrors, &Counts::exceptions, &Counts::wrongSlave,
        &Counts::wrongFunction, &Counts::badLength, &Counts::echoFaults, &Counts::ioErrors,
    };
    // The table is indexed by the enumerator's value, so it must follow LineFault's order.
    ++(counts_.*kCounters[static_cast<std::size_t>(fault)]);
    if (also_ != nullptr) {
        also_->Fault(fault);
    }
}

void LineStats::LinkDown() {
    ++counts_.linkDowns;
    if (also_ != nullptr) {
        also_->LinkDown();
    }
}

void LineStats::SkippedCycle() {
    ++counts_.skippedCycles;
    if (also_ != nullptr) {
        also_->SkippedCycle();
    }
}

std::optional<LatencySummary> LineStats::Latency() const {
    if (answered_ == 0) {
        return std::nullopt;
    }
    const auto percentile = [this](double share) {
        const auto rank =
            static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(answered_)));
        std::uint64_t seen = 0;
        for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
            seen += histogram_[bucket];
            if (seen >= std::max<std::uint64_t>(rank, 1)) {
                // A bucket's top can lie outside what was measured, so it is held between the real
                // extremes.
                return std::clamp(BucketTop(bucket), min_, max_);
            }
        }
        return max_;
    };
    return LatencySummary{min_, percentile(0.5), percentile(0.99), max_};
}

}  // namespace kt9::host
