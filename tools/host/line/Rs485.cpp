/*
 * Translates RS-485 settings into the kernel's structure, hands that to the port's driver, and
 * maps modes to and from their names. Both name lookups search one table, so a new mode needs one
 * entry there.
 */
#include "tools/host/line/Rs485.h"

#include <sys/ioctl.h>

#include <array>
#include <utility>

namespace kt9::host {
namespace {

using Mode = SMDSPDevice::Rs485Mode;

constexpr std::array<std::pair<const char*, Mode>, 3> kModes{{
    {"off", Mode::Off},
    {"rts-on-send", Mode::RtsOnSend},
    {"rts-after-send", Mode::RtsAfterSend},
}};

}  // namespace

serial_rs485 KernelRs485(const Rs485Settings& settings) {
    serial_rs485 config{};
    // A zeroed structure lacks SER_RS485_ENABLED, which turns RS-485 mode off in the driver; the
    // delays are then ignored.
    if (settings.mode == Mode::Off) {
        return config;
    }
    // RTS (the driver enable) is asserted while sending, or after it.
    config.flags =
        SER_RS485_ENABLED |
        (settings.mode == Mode::RtsOnSend ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND);
    config.delay_rts_before_send = static_cast<__u32>(settings.delayBeforeMs);
    config.delay_rts_after_send = static_cast<__u32>(settings.delayAfterMs);
    return config;
}

int KernelRs485Ioctl(int fd, serial_rs485* config) {
    return ::ioctl(fd, TIOCSRS485, config);
}

const char* Rs485ModeName(Mode mode) {
    for (const auto& [name, value] : kModes) {
        if (value == mode) {
            return name;
        }
    }
    return "off";
}

// The match is exact and case-sensitive; `mode` keeps its old value when nothing matches.
bool Rs485ModeByName(const std::string& name, Mode& mode) {
    for (const auto& [text, value] : kModes) {
        if (name == text) {
            mode = value;
            return true;
        }
    }
    return false;
}

}  // namespace kt9::host
