#include "tools/sim/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kt9::sim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!master_.Valid()) {
        Fail("posix_openpt");
    }
    if (grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0) {
        Fail("grantpt/unlockpt");
    }
    char name[128] = {};
    if (ptsname_r(master_.Get(), name, sizeof name) != 0) {
        Fail("ptsname_r");
    }
    slavePath_ = name;
    // Line settings asked of the master side are the client's side's; they
    // last as long as the master is open, across clients.
    termios tio{};
    if (tcgetattr(master_.Get(), &tio) != 0) {
        Fail("tcgetattr");
    }
    cfmakeraw(&tio);
    if (tcsetattr(master_.Get(), TCSANOW, &tio) != 0) {
        Fail("tcsetattr");
    }
}

}  // namespace kt9::sim
