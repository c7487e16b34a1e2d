/*
 * Maps a baud rate to its terminal speed and back through one table, puts the unit's speed and
 * stop bits on the pty, and later reads the pty to describe any difference. The constructor looks
 * the speed up once. If no row matches, speed_ stays empty, and Preset and Mismatch then leave the
 * descriptor alone.
 */
#include "tools/sim/LineSettingsCheck.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9::sim {
namespace {

struct SpeedRow {
    int baud;
    speed_t speed;
};

constexpr std::array<SpeedRow, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

std::string Describe(const std::string& baud, int stopBits) {
    return baud + " baud, " + std::to_string(stopBits) + " stop bit" + (stopBits == 1 ? "" : "s");
}

}  // namespace

LineSettingsCheck::LineSettingsCheck(const LineParameters& line)
    : baud_(line.baud), stopBits_(line.stopBits) {
    for (const auto& row : kSpeeds) {
        if (row.baud == line.baud) {
            speed_ = row.speed;
        }
    }
}

std::string LineSettingsCheck::Own() const {
    return Describe(std::to_string(baud_), stopBits_);
}

void LineSettingsCheck::Preset(int fd) const {
    if (!speed_) {
        return;
    }
    termios tio{};
    // Read first so that only the speed and stop bits change; other flags, such as those of raw
    // mode, are written back as they were.
    if (tcgetattr(fd, &tio) != 0) {
        throw std::runtime_error(std::string("cannot read the pty's settings: ") +
                                 std::strerror(errno));
    }
    cfsetispeed(&tio, *speed_);
    cfsetospeed(&tio, *speed_);
    if (stopBits_ == 2) {
        tio.c_cflag |= CSTOPB;
    } else {
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        throw std::runtime_error(std::string("cannot set the pty to ") + Own() + ": " +
                                 std::strerror(errno));
    }
}

std::optional<std::string> LineSettingsCheck::Mismatch(int fd) const {
    termios tio{};
    // Settings that cannot be read count as matching, so the caller goes on answering instead of
    // falling silent.
    if (!speed_ || tcgetattr(fd, &tio) != 0) {
        return std::nullopt;
    }
    const speed_t speed = cfgetospeed(&tio);
    const int stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    if (speed == *speed_ && stopBits == stopBits_) {
        return std::nullopt;
    }
    // Kept when no row has the speed, giving for example "an unlisted baud, 1 stop bit".
    std::string baud = "an unlisted";
    for (const auto& row : kSpeeds) {
        if (row.speed == speed) {
            baud = std::to_string(row.baud);
        }
    }
    return Describe(baud, stopBits);
}

}  // namespace kt9::sim
