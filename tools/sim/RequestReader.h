#pragma once

#include "tools/sim/LineTiming.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kt9::sim {

// Cuts what arrives on the line into frames: a frame ends at the length its
// function code gives, or at the silent interval after its last byte.
class RequestReader {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome : std::uint8_t {
        Frame,    // a frame: see Received
        Stopped,  // the stop descriptor became readable
        HungUp,   // the other end closed the line
        Failed,   // the line broke: see Received::failure
    };
    struct Received {
        Outcome outcome = Outcome::Frame;
        std::vector<std::uint8_t> bytes;
        // When the first byte came in; with pacing, when it began on the wire.
        Clock::time_point firstByte;
        // "ok", "crc" or "timeout" (stopped before its length).
        std::string verdict;
        std::string failure;
    };

    // `paced`: a byte counts as arrived one character time after the one
    // before it, however fast the descriptor delivers it; unpaced, a frame's
    // bytes may also pause for the quiet gap of a USB adapter.
    RequestReader(int fd, const LineTiming& timing, bool paced);

    Received Next(int stopFd);

private:
    enum class Wait : std::uint8_t { Ready, TimedOut, Stopped, HungUp, Failed };
    Wait WaitForInput(int stopFd, const Clock::time_point* deadline, std::string& failure);
    Wait ReadAvailable(std::string& failure);
    Clock::duration Gap() const;

    int fd_;
    LineTiming timing_;
    bool paced_;
    std::vector<std::uint8_t> pending_;  // read, not yet part of a frame
    Clock::time_point lastByte_;
};

// The length of a request from its first bytes: 0 while more are needed to
// know, -1 for a function whose frame only the silent interval ends.
int RequestLength(const std::vector<std::uint8_t>& head);

}  // namespace kt9::sim
