#include "bench/BenchDevice.h"
#include "bench/Counters.h"
#include "present/RequestCodes.h"

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstddef>
#include <vector>

// The snapshot and the two requests that hand it out, on a mode-1 device
// after its first round.
namespace kt9::bench {
namespace {

// A new stamp each time, so every call rebuilds; nothing else of a round runs.
void BM_GenJsonDataRebuild(benchmark::State& state) {
    BenchRig rig(1);
    testing::TestDevice& device = rig.device();
    const std::size_t before = NewCalls();
    for (auto _ : state) {
        device.lastUpdate_ += boost::posix_time::seconds(1);
        device.GenJsonData();
    }
    CountNewCalls(state, before);
}
BENCHMARK(BM_GenJsonDataRebuild);

void BM_GenJsonDataNoop(benchmark::State& state) {
    BenchRig rig(1);
    testing::TestDevice& device = rig.device();
    for (auto _ : state) {
        device.GenJsonData();
    }
}
BENCHMARK(BM_GenJsonDataNoop);

void BM_Request801UpToDate(benchmark::State& state) {
    BenchRig rig(1);
    std::vector<char> out(std::size_t{64} * 1024);
    int outSize = 0;
    const std::size_t before = NewCalls();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.device().DeviceIoControl(
            kSnapshotTextRequest, nullptr, 0, out.data(), static_cast<int>(out.size()), outSize));
    }
    CountNewCalls(state, before);
    state.counters["text_bytes"] = outSize;
}
BENCHMARK(BM_Request801UpToDate);

void BM_Request803(benchmark::State& state) {
    BenchRig rig(1);
    void* out = nullptr;
    int outSize = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.device().DeviceIoControl(kSnapshotAddressRequest, nullptr, 0,
                                                              &out, sizeof out, outSize));
    }
}
BENCHMARK(BM_Request803);

}  // namespace
}  // namespace kt9::bench
