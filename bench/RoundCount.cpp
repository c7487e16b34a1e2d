#include "bench/BenchDevice.h"
#include "present/RequestCodes.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

// Runs one kind of work for bench/count-instructions, which has callgrind
// count only what runs inside Measured: rounds of mode 1 or 5, snapshot
// rebuilds, or 801 requests on an up-to-date snapshot, each on a mode-1
// device (mode 5 for its rounds) after its first round. The work runs twice
// before, so that one-time work (reports due by period, keys added to the
// snapshot, buffers grown) stays out of the count.
namespace kt9::bench {
namespace {

enum class Work { Round, Rebuild, Request801 };

void Once(BenchRig& rig, Work work, std::vector<char>& out) {
    testing::TestDevice& device = rig.device();
    switch (work) {
        case Work::Round:
            rig.NextSecond();
            device.RoundDone();
            return;
        case Work::Rebuild:
            device.lastUpdate_ += boost::posix_time::seconds(1);
            device.GenJsonData();
            return;
        case Work::Request801: {
            int outSize = 0;
            device.DeviceIoControl(kSnapshotTextRequest, nullptr, 0, out.data(),
                                   static_cast<int>(out.size()), outSize);
            return;
        }
    }
}

}  // namespace

// Counted by name: kt9::bench::Measured.
__attribute__((noinline)) void Measured(BenchRig& rig, Work work, int times,
                                        std::vector<char>& out) {
    for (int i = 0; i < times; ++i) {
        Once(rig, work, out);
    }
}

}  // namespace kt9::bench

int main(int argc, char** argv) {
    using kt9::bench::Work;
    const std::string what = argc == 3 ? argv[1] : "";
    int times = argc == 3 ? std::atoi(argv[2]) : 0;
    Work work = Work::Round;
    int mode = 1;
    if (what == "5") {
        mode = 5;
    } else if (what == "rebuild") {
        work = Work::Rebuild;
    } else if (what == "801") {
        work = Work::Request801;
    } else if (what != "1") {
        times = 0;
    }
    if (times < 1) {
        std::cerr << "usage: kt9_round_count <1|5|rebuild|801> <times>\n";
        return 2;
    }
    kt9::bench::BenchRig rig(mode);
    std::vector<char> out(std::size_t{64} * 1024);
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        kt9::bench::Once(rig, work, out);
    }
    kt9::bench::Measured(rig, work, times, out);
    return 0;
}
