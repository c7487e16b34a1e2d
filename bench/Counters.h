#pragma once

#include "bench/BenchDevice.h"
#include "bench/HeapCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace kt9::bench {

// Calls of operator new per iteration since `before` (a NewCalls() reading).
inline void CountNewCalls(benchmark::State& state, std::size_t before) {
    state.counters["new/iter"] = benchmark::Counter(static_cast<double>(NewCalls() - before),
                                                    benchmark::Counter::kAvgIterations);
}

// The heap one more device like the rig's holds after its first round.
inline void CountHeapPerDevice(benchmark::State& state, const BenchRig& rig) {
    state.counters["heap/device"] =
        benchmark::Counter(static_cast<double>(rig.HeapOfAnotherDevice()),
                           benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}

}  // namespace kt9::bench
