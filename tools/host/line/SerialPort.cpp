/*
 * Opens a serial device for exclusive use, puts it into raw non-blocking mode and moves bytes
 * through it. The constructor does the set-up in a fixed order: open, lock, line parameters,
 * exclusive flag, pty check, flush; a failure in one of the first three throws with the device's
 * path in the message. Reads return at once when nothing is waiting, while writes poll until the
 * driver takes more bytes. Errors after construction are reported through return values and errno,
 * not exceptions.
 */
#include "tools/host/line/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9::host {
namespace {

struct BaudRow {
    int baud;
    speed_t speed;
};

// SupportedBauds lists the rates from this table and Configure looks up the termios constant in
// it, so a new row serves both.
constexpr std::array<BaudRow, 12> kBauds{{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {921600, B921600},
}};

// Indexed by the data bits minus 5: 8 data bits pick entry 3, CS8.
constexpr std::array<tcflag_t, 4> kDataBits{CS5, CS6, CS7, CS8};

// Longest wait for a congested line to take more bytes.
constexpr int kWriteWaitMs = 1000;

// Unix98 pseudo-terminal slaves (Documentation/admin-guide/devices.txt).
constexpr unsigned kPtyFirstMajor = 136;
constexpr unsigned kPtyLastMajor = 143;

// Reads errno, so call it right after the failing call, before anything else can change the value.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

bool IsPtySlave(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    // For a device node st_rdev is the device itself; st_dev would be the file system that holds
    // the node.
    const unsigned major = ::major(info.st_rdev);
    return major >= kPtyFirstMajor && major <= kPtyLastMajor;
}

}  // namespace

std::vector<int> SupportedBauds() {
    std::vector<int> bauds;
    bauds.reserve(kBauds.size());
    for (const auto& row : kBauds) {
        bauds.push_back(row.baud);
    }
    return bauds;
}

SerialPort::SerialPort(const std::string& path, const SerialSettings& settings,
                       Rs485Ioctl rs485Ioctl)
    : path_(path), fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!fd_.Valid()) {
        Fail(path, errno == EBUSY ? "in use by another program" : "cannot open");
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking here.
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        Fail(path, errno == EWOULDBLOCK ? "in use by another kt9-host (the port is locked)"
                                        : "cannot lock");
    }
    // Must come before TIOCEXCL: if it throws, the destructor does not run and nothing would clear
    // the flag. fd_ is already built, so it is still destroyed.
    Configure(settings, rs485Ioctl);
    // Keeps other programs from opening the line while we poll it.
    ::ioctl(fd_.Get(), TIOCEXCL);
    pseudoTerminal_ = IsPtySlave(fd_.Get());
    // Whatever arrived before we listened belongs to nobody.
    tcflush(fd_.Get(), TCIOFLUSH);
}

// The exclusive flag stays on the terminal while anyone holds it open (kt9-sim
// holds its pty): clear it, or the next program of an ordinary user is refused.
SerialPort::~SerialPort() {
    ::ioctl(fd_.Get(), TIOCNXCL);
}

void SerialPort::Configure(const SerialSettings& settings, Rs485Ioctl rs485Ioctl) {
    const std::string& path = path_;
    const BaudRow* baud = nullptr;
    for (const auto& row : kBauds) {
        if (row.baud == settings.baud) {
            baud = &row;
        }
    }
    if (baud == nullptr) {
        throw std::runtime_error(path + ": unsupported baud rate " + std::to_string(settings.baud));
    }
    // Also keeps the index into kDataBits below within 0 to 3.
    if (settings.dataBits < 5 || settings.dataBits > 8 || settings.stopBits < 1 ||
        settings.stopBits > 2) {
        throw std::runtime_error(path + ": unsupported character format");
    }
    termios tio{};
    if (tcgetattr(fd_.Get(), &tio) != 0) {
        Fail(path, "not a serial line");
    }
    cfmakeraw(&tio);
    // Clears these bits before setting our own, or the format left by an earlier user of the line
    // would mix with ours.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | kDataBits[static_cast<std::size_t>(settings.dataBits - 5)];
    if (settings.parity != PARITY_NONE) {
        tio.c_cflag |= PARENB;
        if (settings.parity == PARITY_ODD) {
            tio.c_cflag |= PARODD;
        }
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    // With VMIN 1 a non-blocking read of an empty line fails with EAGAIN
    // and returns 0 only once the line hung up: no poll to tell them apart.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, baud->speed) != 0 || cfsetospeed(&tio, baud->speed) != 0 ||
        tcsetattr(fd_.Get(), TCSANOW, &tio) != 0) {
        Fail(path, "cannot set the line parameters");
    }
    // With mode Off the driver's RS-485 state is left as it was found.
    if (settings.rs485.mode != SMDSPDevice::Rs485Mode::Off) {
        serial_rs485 config = KernelRs485(settings.rs485);
        if (rs485Ioctl(fd_.Get(), &config) != 0) {
            Fail(path, std::string("the port's driver refuses RS-485 direction control (--rs485 ") +
                           Rs485ModeName(settings.rs485.mode) + " / frameworkSetting.line.rs485)");
        }
    }
}

void SerialPort::FlushInput() {
    tcflush(fd_.Get(), TCIFLUSH);
}

bool SerialPort::WriteAll(const unsigned char* data, std::size_t size) {
    // A non-blocking write may take only part: if 5 of 8 bytes go out, the next round writes 3
    // from offset 5.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd_.Get(), data + done, size - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            return false;
        }
        pollfd out{fd_.Get(), POLLOUT, 0};
        // The limit holds for each wait, not for the whole call: progress or a signal starts a new
        // one.
        const int ready = poll(&out, 1, kWriteWaitMs);
        if (ready == 0) {
            // poll leaves errno alone on a time-out, so it is set here for the caller.
            errno = ETIMEDOUT;
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

long SerialPort::ReadSome(unsigned char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), data, size);
        if (got > 0) {
            return static_cast<long>(got);
        }
        if (got == 0) {
            return kHungUp;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN ? 0 : -1;
    }
}

}  // namespace kt9::host
