#pragma once

#include "smd/EnumParity.h"
#include "tools/host/line/Rs485.h"

#include <string>
#include <vector>

namespace kt9::host {

// What a scan tries: every baud rate with every parity, and at each of these
// settings every slave address, with one read each.
struct ScanPlan {
    std::string port;
    std::vector<int> bauds{9600, 19200};
    std::vector<EnumParity> parities{PARITY_NONE, PARITY_EVEN};
    std::vector<int> slaves;  // ascending
    int dataBits = 8;
    int stopBits = 1;
    int timeoutMs = 100;
    bool echo = false;
    Rs485Settings rs485;
    std::string trace;  // FrameTrace path; empty for none
};

// "9600,19200": baud rates the port supports, each once. Throws
// std::invalid_argument saying what is wrong.
std::vector<int> ParseBaudList(const std::string& text);

// "N,E": parities as N, E, O (or none, even, odd, in either case), each
// once. Throws std::invalid_argument saying what is wrong.
std::vector<EnumParity> ParseParityList(const std::string& text);

}  // namespace kt9::host
