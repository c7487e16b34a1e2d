#pragma once

#include "smd/EnumParity.h"
#include "tools/common/UniqueFd.h"
#include "tools/host/line/Rs485.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kt9::host {

struct SerialSettings {
    int baud = 9600;
    EnumParity parity = PARITY_NONE;
    int dataBits = 8;
    int stopBits = 1;
    Rs485Settings rs485;
};

// The baud rates a port can be set to.
std::vector<int> SupportedBauds();

// A serial device (or pty) in raw mode, non-blocking, held exclusively: an
// advisory lock (flock) that every copy of kt9-host takes, and TIOCEXCL
// against other programs (root passes TIOCEXCL, so the lock matters).
class SerialPort {
public:
    // Throws std::runtime_error naming the device on failure. RS-485
    // direction control goes through `rs485Ioctl` when asked for.
    SerialPort(const std::string& path, const SerialSettings& settings,
               Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int Fd() const { return fd_.Get(); }
    // True for a pseudo-terminal: no wire, no travel time.
    bool IsPseudoTerminal() const { return pseudoTerminal_; }

    // Writes all bytes; false (with errno) when the line refuses them.
    bool WriteAll(const unsigned char* data, std::size_t size);
    // What ReadSome returns once the other end hung up.
    static constexpr long kHungUp = -2;

    // Reads what is there: the byte count, 0 when nothing is waiting, -1 on
    // error (errno), kHungUp.
    long ReadSome(unsigned char* data, std::size_t size);
    // Drops what the driver still holds unread.
    void FlushInput();

private:
    void Configure(const SerialSettings& settings, Rs485Ioctl rs485Ioctl);

    std::string path_;
    tools::UniqueFd fd_;
    bool pseudoTerminal_ = false;
};

}  // namespace kt9::host
