#pragma once

#include "tests/support/RecordingController.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class SMDSPDevice;

namespace kt9::testing {

using Frame = std::vector<std::uint8_t>;

// Appends the CRC, low byte first.
Frame WithCrc(Frame frame);
Frame ReadAnswer(std::uint8_t slave, const std::vector<std::uint16_t>& registers);
Frame WriteSingleEcho(std::uint8_t slave, std::uint16_t address, std::uint16_t value);
Frame WriteMultipleEcho(std::uint8_t slave, std::uint16_t start, std::uint16_t count);
Frame ExceptionAnswer(std::uint8_t slave, std::uint8_t function, std::uint8_t code);

struct Request {
    std::uint8_t slave;
    std::uint8_t function;
    std::uint16_t address;              // first register
    std::uint16_t count;                // registers (03, 16) or the value (06)
    std::vector<std::uint16_t> values;  // written values (16)
};
// Decodes a request frame with a valid CRC, else nothing.
std::optional<Request> ParseRequest(const Frame& frame);

// Holding registers of a simulated unit; answers requests as a slave would.
class RegisterImage {
public:
    // Every register holds its own address.
    static RegisterImage AddressPattern();

    std::uint16_t& operator[](std::uint16_t address) { return registers_[address]; }
    std::uint16_t operator[](std::uint16_t address) const { return registers_[address]; }

    // The answer to `request` (writes are applied), or nothing for a bad frame.
    std::optional<Frame> Answer(const Frame& request, std::uint8_t slave = 1);

private:
    std::array<std::uint16_t, 65536> registers_{};
};

// Drives one whole poll cycle of `device`: RefreshStatus(), then every request
// answered at once from `image` through process().
void RunPollCycle(SMDSPDevice& device, RecordingController& controller, RegisterImage& image);

}  // namespace kt9::testing
