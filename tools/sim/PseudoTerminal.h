#pragma once

#include "tools/common/UniqueFd.h"

#include <string>

namespace kt9::sim {

// A pseudo-terminal in raw mode: the unit serves the master side, a client
// opens SlavePath() as it would open a serial port. When the last client
// closes it, the master side reads as hung up until a client opens it again.
class PseudoTerminal {
public:
    // Throws std::runtime_error when no pty can be made.
    PseudoTerminal();

    int Master() const { return master_.Get(); }
    const std::string& SlavePath() const { return slavePath_; }

private:
    tools::UniqueFd master_;
    std::string slavePath_;
};

}  // namespace kt9::sim
