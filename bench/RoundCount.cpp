#include "bench/BenchDevice.h"

#include <cstdlib>
#include <iostream>

// Runs rounds of one mode for bench/count-instructions, which has callgrind
// count only what runs inside MeasuredRounds. Two rounds run before it, so
// that the first round's one-time work (reports due by period, keys added to
// the snapshot) stays out of the count.
namespace kt9::bench {

__attribute__((noinline)) void MeasuredRounds(BenchRig& rig, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        rig.NextSecond();
        rig.device().RoundDone();
    }
}

}  // namespace kt9::bench

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kt9_round_count <mode 1|5> <rounds>\n";
        return 2;
    }
    const int mode = std::atoi(argv[1]);
    const int rounds = std::atoi(argv[2]);
    if ((mode != 1 && mode != 5) || rounds < 1) {
        std::cerr << "kt9_round_count: mode 1 or 5 and at least one round\n";
        return 2;
    }
    kt9::bench::BenchRig rig(mode);
    rig.NextSecond();
    rig.device().RoundDone();
    kt9::bench::MeasuredRounds(rig, rounds);
    return 0;
}
