#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// A register write to send after the first cycle.
struct WriteRequest {
    int code = 206;                    // 206: one register, 210: a run of registers
    std::vector<std::uint16_t> words;  // first register, then the value(s)
};

struct HostOptions {
    std::string plugin;
    std::string port;      // empty: the built-in simulated unit
    std::string scenario;  // for the built-in unit
    // Line settings given on the command line; they override the settings file.
    std::optional<int> baud;
    std::optional<std::string> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
    std::optional<int> slave;
    std::optional<int> timeoutMs;

    unsigned dataId = 12;
    std::string settings;
    std::optional<int> mode;
    std::string configDir;

    int cycles = 3;  // 0: until interrupted
    double interval = 1.0;
    std::vector<WriteRequest> writes;
    std::string history;
    bool checkConfig = false;
    bool json = false;
    std::string pluginLog;
};

// "REG=VALUE" (206) or "REG=V1,V2,..." (210); nothing when malformed.
std::optional<WriteRequest> ParseWrite(const std::string& text, int code);

}  // namespace kt9::host
