#pragma once

#include "tools/sim/RtuLine.h"

#include <termios.h>

#include <optional>
#include <string>

namespace kt9::sim {

// Compares the line settings a host set on its side of a pty with the
// unit's own, as a unit on a wire only makes sense of frames sent at its own
// settings. A Linux pty keeps the baud rate and the stop bits a host sets
// but forces 8 data bits without parity, so those two are compared.
class LineSettingsCheck {
public:
    explicit LineSettingsCheck(const LineParameters& line);

    // False when the unit's baud rate is no terminal speed: no host could
    // set it, so nothing is compared.
    bool Possible() const { return speed_.has_value(); }
    // "9600 baud, 1 stop bit"
    std::string Own() const;
    // Sets the pty to the unit's settings, so that a client which sets none
    // is heard. Throws std::runtime_error when `fd` is no terminal.
    void Preset(int fd) const;
    // What the host's side is set to when it differs from the unit's
    // ("19200 baud, 1 stop bit"); nothing when it matches or cannot be read.
    std::optional<std::string> Mismatch(int fd) const;

private:
    std::optional<speed_t> speed_;
    int baud_;
    int stopBits_;
};

}  // namespace kt9::sim
