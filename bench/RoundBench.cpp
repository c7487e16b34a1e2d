#include "bench/BenchDevice.h"
#include "bench/Counters.h"
#include "record/RegisterBlocks.h"

#include <benchmark/benchmark.h>

#include <cstddef>

// A round and what leads to it: the completion, the payload of one block and
// a whole poll cycle. Every iteration is a new round: the clock moves on by a
// second, so the snapshot is rebuilt as after a real poll cycle.
namespace kt9::bench {
namespace {

void BM_RoundDone(benchmark::State& state) {
    BenchRig rig(static_cast<int>(state.range(0)));
    const std::size_t before = NewCalls();
    for (auto _ : state) {
        rig.NextSecond();
        rig.device().RoundDone();
    }
    CountNewCalls(state, before);
    CountHeapPerDevice(state, rig);
}
BENCHMARK(BM_RoundDone)->ArgName("mode")->Arg(1)->Arg(5);

// RTU frames in and out, CRCs, the ten payloads and the round; the simulated
// unit builds its answers inside the measurement too.
void BM_PollCycle(benchmark::State& state) {
    BenchRig rig(static_cast<int>(state.range(0)));
    const std::size_t before = NewCalls();
    for (auto _ : state) {
        rig.NextSecond();
        rig.PollCycle();
    }
    CountNewCalls(state, before);
}
BENCHMARK(BM_PollCycle)->ArgName("mode")->Arg(1)->Arg(5);

// Step 19 carries the largest block that leaves the cycle going (75
// registers; the next request is sent); step 20 the largest of all (108
// registers), whose payload completes the round in mode 1.
void BM_ProcessPayload(benchmark::State& state) {
    BenchRig rig(1);
    rig.StopAnswering();
    testing::TestDevice& device = rig.device();
    const RegisterBlock& block = *BlockForStep(static_cast<int>(state.range(0)));
    for (int i = 0; i < block.count; ++i) {
        device.replyRegs_[i] = static_cast<std::uint16_t>(block.firstRegister + i);
    }
    const std::size_t before = NewCalls();
    for (auto _ : state) {
        rig.NextSecond();
        device.pollStep_ = block.step;
        benchmark::DoNotOptimize(
            device.process_payload(device.replyRegs_, static_cast<unsigned>(block.count)));
    }
    CountNewCalls(state, before);
    state.counters["registers"] = block.count;
}
BENCHMARK(BM_ProcessPayload)->ArgName("step")->Arg(19)->Arg(20);

}  // namespace
}  // namespace kt9::bench
