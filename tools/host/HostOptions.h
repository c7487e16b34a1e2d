#pragma once

#include "present/RequestCodes.h"
#include "tools/host/mqtt/MqttSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// A register write to send after the first cycle.
struct WriteRequest {
    int code = kWriteSingleRequest;    // or kWriteMultipleRequest: a run of registers
    std::vector<std::uint16_t> words;  // first register, then the value(s)
    std::string unit;                  // the unit it goes to; empty: the only one
};

struct HostOptions {
    std::string plugin;
    std::string port;      // empty: the settings' port, else the built-in simulated unit
    bool sim = false;      // the built-in simulated unit whatever the settings say
    std::string scenario;  // for the built-in unit
    // Line settings given on the command line; they override the settings file.
    std::optional<int> baud;
    std::optional<std::string> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
    std::optional<int> slave;
    std::optional<int> timeoutMs;
    std::optional<int> retries;
    bool echo = false;                 // on when given; else as the settings say
    std::optional<std::string> rs485;  // "off", "rts-on-send", "rts-after-send"
    std::optional<int> rs485DelayBeforeMs;
    std::optional<int> rs485DelayAfterMs;

    unsigned dataId = 12;
    std::string settings;
    std::optional<int> mode;
    std::string configDir;

    int cycles = 3;  // 0: until interrupted
    double interval = 1.0;
    std::vector<WriteRequest> writes;
    std::string history;
    // Days of history kept; 0 keeps every row.
    int historyKeepDays = 0;
    std::string trace;   // "-": standard error
    int statsEvery = 0;  // cycles between stats events; 0: at the end only
    bool checkConfig = false;
    bool json = false;
    std::string pluginLog;
    std::string unit;   // the unit the view shows; empty: every unit
    MqttSettings mqtt;  // --mqtt and its companions
};

// "REG=VALUE" (206) or "REG=V1,V2,..." (210), either after an optional
// "UNIT:"; nothing when malformed.
std::optional<WriteRequest> ParseWrite(const std::string& text, int code);

}  // namespace kt9::host
