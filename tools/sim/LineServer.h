#pragma once

#include "tools/common/FrameTrace.h"
#include "tools/sim/LineTiming.h"
#include "tools/sim/RequestReader.h"
#include "tools/sim/SimulatedUnit.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kt9::sim {

// Serves a simulated unit on one line: frames requests, hands them to the
// unit and puts its answers on the line, either at once or, paced, as a wire
// would carry them.
class LineServer {
public:
    using Clock = std::chrono::steady_clock;
    using Log = std::function<void(const std::string&)>;

    struct Options {
        LineParameters line;
        // Bytes leave one character time apart on absolute deadlines; a
        // request counts as received one frame time after its first byte;
        // answers wait for the silent interval and the turnaround.
        bool pace = false;
        std::chrono::milliseconds turnaround{5};
        tools::FrameTrace* trace = nullptr;  // nullptr: no trace
        Log log;                             // hang-ups and their end
    };

    // `fd` stays the caller's and must outlive the server.
    LineServer(int fd, SimulatedUnit& unit, Options options);

    // Serves until `stopFd` becomes readable (-1: never) or the line fails.
    // Returns an empty text when stopped, else the failure.
    std::string Serve(int stopFd);

private:
    // Waits until `deadline`; false when stopped first.
    bool SleepUntil(Clock::time_point deadline, int stopFd) const;
    // Puts `bytes` on the line from `begin`: byte i has arrived one character
    // time (0 unpaced) plus i intervals later. Intervals of 0 send the bytes
    // at once. False when stopped or the line is gone.
    bool Transmit(const std::vector<std::uint8_t>& bytes, Clock::time_point begin,
                  Clock::duration interval, int stopFd);
    // Puts the unit's answer on the line; stops early when stopped or hung up.
    void Reply(const RequestReader::Received& request, const Answer& answer, int stopFd);
    // After a hang-up: checks every 100 ms until the other end is back.
    bool AwaitOtherEnd(int stopFd);

    int fd_;
    SimulatedUnit& unit_;
    Options options_;
    LineTiming timing_;
    RequestReader reader_;
};

}  // namespace kt9::sim
