#pragma once

#include "tools/common/FrameTrace.h"
#include "tools/sim/LineSettingsCheck.h"
#include "tools/sim/LineTiming.h"
#include "tools/sim/RequestReader.h"
#include "tools/sim/SimulatedUnit.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kt9::sim {

// Serves simulated units on one line, one per slave address: frames
// requests, hands each to the unit it is addressed to (a broadcast to all)
// and puts the answer on the line, either at once or, paced, as a wire would
// carry it.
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
        // On a pty: the line starts at these settings, and frames a host sent
        // at another baud rate or stop bits go unanswered, as a unit on a
        // wire hears them as noise.
        bool matchLineSettings = false;
        tools::FrameTrace* trace = nullptr;  // nullptr: no trace
        Log log;  // hang-ups and their end, frames ignored for their line settings
    };

    // `fd` and the units stay the caller's and must outlive the server.
    // Throws std::invalid_argument when two units share a slave address, and
    // std::runtime_error when matchLineSettings cannot set the line.
    LineServer(int fd, SimulatedUnit& unit, Options options);
    LineServer(int fd, const std::vector<SimulatedUnit*>& units, Options options);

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
    // False, once with a word on the log, when the host's side of the pty
    // is set to other line settings than the unit's.
    bool AtOwnLineSettings();

    int fd_;
    std::vector<SimulatedUnit*> units_;
    std::array<SimulatedUnit*, 256> bySlave_{};  // by a request's first byte
    Options options_;
    LineTiming timing_;
    RequestReader reader_;
    LineSettingsCheck settings_;
    bool mismatchSaid_ = false;
};

}  // namespace kt9::sim
