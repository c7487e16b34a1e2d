#pragma once

#include "smd/EnumParity.h"
#include "tools/common/UniqueFd.h"

#include <cstddef>
#include <string>

namespace kt9::host {

struct SerialSettings {
    int baud = 9600;
    EnumParity parity = PARITY_NONE;
    int dataBits = 8;
    int stopBits = 1;
};

// A serial device (or pty) in raw mode, non-blocking.
class SerialPort {
public:
    // Throws std::runtime_error naming the device on failure.
    SerialPort(const std::string& path, const SerialSettings& settings);

    int Fd() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }

    // Drops bytes received but not read yet.
    void DiscardInput();
    // Writes all bytes; false (with errno) when the line refuses them.
    bool WriteAll(const unsigned char* data, std::size_t size);
    // Reads what is there: the byte count, 0 when nothing is waiting, -1 on error.
    long ReadSome(unsigned char* data, std::size_t size);

private:
    std::string path_;
    tools::UniqueFd fd_;
};

}  // namespace kt9::host
