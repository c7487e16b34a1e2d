#pragma once

#include "tools/common/UniqueFd.h"

#include <string>

namespace kt9::sim {

// A pseudo-terminal in raw mode: the unit serves the master side, a client
// opens SlavePath() as it would open a serial port.
class PseudoTerminal {
public:
    // Throws std::runtime_error when no pty can be made.
    PseudoTerminal();

    int Master() const { return master_.Get(); }
    const std::string& SlavePath() const { return slavePath_; }

private:
    tools::UniqueFd master_;
    // Held open so that the pty never hangs up between clients, and so that
    // the raw mode set here stays in force for every client.
    tools::UniqueFd slaveHold_;
    std::string slavePath_;
};

}  // namespace kt9::sim
