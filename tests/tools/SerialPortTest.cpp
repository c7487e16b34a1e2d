/*
 * Tests SerialPort on pseudo-terminals: that an open port is held exclusively, that RS-485
 * settings reach the driver, and what the errors say. The RS-485 call is a function passed to the
 * constructor, so a test can put RecordRs485 in its place and inspect the globals it fills.
 * Without that replacement KernelRs485Ioctl is used.
 */
#include "tools/host/line/SerialPort.h"

#include "tools/sim/PseudoTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace kt9::host {
namespace {

using Mode = SMDSPDevice::Rs485Mode;

// What the port handed over, in place of a driver that would accept it.
serial_rs485 handed{};
// Shared by all opens that use RecordRs485, so it is set to 0 before each one whose calls are
// counted.
int handedCalls = 0;
// Copies the struct, so that the test can read it after the port is gone, and returns 0, the
// success value of ioctl, so that opening goes on.
int RecordRs485(int /*fd*/, serial_rs485* config) {
    handed = *config;
    ++handedCalls;
    return 0;
}

// Returns the message of a failed open, or an empty string if the open succeeded. The port closes
// again at the end of the try block.
std::string OpenError(const std::string& path, const SerialSettings& settings,
                      Rs485Ioctl ioctl = &KernelRs485Ioctl) {
    try {
        SerialPort port(path, settings, ioctl);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(SerialPortTest, SecondOpenOfAPortInUseFails) {
    const sim::PseudoTerminal pty;
    const SerialPort first(pty.SlavePath(), SerialSettings{});
    EXPECT_TRUE(first.IsPseudoTerminal());
    const std::string error = OpenError(pty.SlavePath(), SerialSettings{});
    EXPECT_NE(error.find(pty.SlavePath() + ": in use by another"), std::string::npos) << error;
}

// TIOCGEXCL: whether the terminal of `fd` is held exclusively.
int Exclusive(int fd) {
    // Starts at -1 so that a failed call cannot be mistaken for either answer, 0 or 1.
    int exclusive = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    return exclusive;
}

TEST(SerialPortTest, HeldExclusivelyWhileOpenOnly) {
    const sim::PseudoTerminal pty;
    // An optional lets the test close the port halfway through while the pseudo-terminal stays
    // open.
    std::optional<SerialPort> port(std::in_place, pty.SlavePath(), SerialSettings{});
    int probe = 0;
    if (::ioctl(port->Fd(), TIOCGEXCL, &probe) != 0) {
        // qemu-user does not pass TIOCGEXCL on; the second-open test still covers the lock.
        GTEST_SKIP() << "this terminal cannot report TIOCGEXCL: " << std::strerror(errno);
    }
    EXPECT_EQ(Exclusive(port->Fd()), 1);
    port.reset();
    // kt9-sim still holds its pty open; an ordinary user's next program must get in.
    const tools::UniqueFd other(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other.Valid());
    // The flag is read as well because the exclusive mode does not keep out a process with
    // CAP_SYS_ADMIN, for which the open alone would succeed either way.
    EXPECT_EQ(Exclusive(other.Get()), 0);
}

TEST(SerialPortTest, Rs485SettingsReachTheDriver) {
    // The two delays differ within each case, so swapping them would be noticed.
    const struct {
        Rs485Settings settings;
        std::uint32_t flags;
    } cases[] = {
        {{Mode::RtsOnSend, 2, 3}, SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND},
        {{Mode::RtsAfterSend, 0, 1}, SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND},
    };
    const sim::PseudoTerminal pty;
    for (const auto& c : cases) {
        handedCalls = 0;
        SerialSettings settings;
        settings.rs485 = c.settings;
        { const SerialPort port(pty.SlavePath(), settings, &RecordRs485); }
        // The block above has opened and closed the port, so one call covers its whole life.
        EXPECT_EQ(handedCalls, 1);
        EXPECT_EQ(handed.flags, c.flags);
        EXPECT_EQ(handed.delay_rts_before_send,
                  static_cast<std::uint32_t>(c.settings.delayBeforeMs));
        EXPECT_EQ(handed.delay_rts_after_send, static_cast<std::uint32_t>(c.settings.delayAfterMs));
    }
    handedCalls = 0;
    { const SerialPort port(pty.SlavePath(), SerialSettings{}, &RecordRs485); }
    EXPECT_EQ(handedCalls, 0) << "no RS-485 asked for, nothing handed over";
}

TEST(SerialPortTest, APortWithoutRs485IsASetUpErrorNamingTheOption) {
    const sim::PseudoTerminal pty;
    SerialSettings settings;
    settings.rs485.mode = Mode::RtsOnSend;
    // No replacement is passed, and a pseudo-terminal has no RS-485 support, so the open fails.
    const std::string error = OpenError(pty.SlavePath(), settings);
    EXPECT_NE(error.find("--rs485 rts-on-send"), std::string::npos) << error;
    EXPECT_NE(error.find(pty.SlavePath()), std::string::npos) << error;
}

TEST(SerialPortTest, Rs485ModeNames) {
    for (const auto mode : {Mode::Off, Mode::RtsOnSend, Mode::RtsAfterSend}) {
        Mode parsed = Mode::Off;
        ASSERT_TRUE(Rs485ModeByName(Rs485ModeName(mode), parsed));
        EXPECT_EQ(parsed, mode);
    }
    Mode parsed = Mode::Off;
    // Only a full name is accepted, not the beginning that two of them share.
    EXPECT_FALSE(Rs485ModeByName("rts", parsed));
}

}  // namespace
}  // namespace kt9::host
