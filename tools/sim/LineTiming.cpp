/*
 * Turns line settings into durations: 9600 baud 8N1 makes 10 bits, so 1041666 ns a character and
 * 3645831 ns of silence.
 */
#include "tools/sim/LineTiming.h"

namespace kt9::sim {

LineTiming TimingOf(const LineParameters& line) {
    using std::chrono::nanoseconds;
    const long bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    const nanoseconds character(bits * 1000000000LL / line.baud);
    const nanoseconds silence =
        line.baud > 19200 ? nanoseconds(1750000) : nanoseconds(character * 7 / 2);
    return LineTiming{character, silence};
}

}  // namespace kt9::sim
