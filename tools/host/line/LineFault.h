#pragma once

#include <cstdint>

namespace kt9::host {

// Why an exchange on the line failed.
enum class LineFault : std::uint8_t {
    Timeout,        // no complete answer by the deadline
    Crc,            // the answer's CRC does not match
    Exception,      // the unit answered with an exception code
    WrongSlave,     // an answer from another slave address
    WrongFunction,  // an answer to another function
    BadLength,      // an answer with another register count
    Echo,           // the local echo of the request, or a wrong one
    Io,             // the port failed: the link is down
};

// The name used in events, traces and statistics ("timeout", "crc", ...).
const char* FaultName(LineFault fault);

}  // namespace kt9::host
