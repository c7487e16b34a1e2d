#include "tools/host/line/LineTiming.h"

namespace kt9::host {
namespace {

constexpr int kFixedGapAbove = 19200;
constexpr LineTiming::Duration kFixedGap{1750};

}  // namespace

LineTiming::LineTiming(int baud, int dataBits, bool parity, int stopBits) {
    const long bits = 1L + dataBits + (parity ? 1 : 0) + stopBits;
    const long rate = baud > 0 ? baud : 1;
    // Rounded up: waiting a microsecond too long is harmless, too short is not.
    character_ = Duration((bits * 1000000L + rate - 1) / rate);
    silent_ = baud > kFixedGapAbove ? kFixedGap : Duration((character_.count() * 7 + 1) / 2);
}

}  // namespace kt9::host
