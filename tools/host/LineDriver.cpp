#include "tools/host/LineDriver.h"

#include "smd/SPModbus.h"
#include "tools/host/HostController.h"
#include "tools/host/SerialPort.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kt9::host {

ExchangeEnd RunExchanges(SPModbus& device, SerialPort& port, HostController& controller,
                         int timeoutMs, int interruptFd) {
    using std::chrono::milliseconds;
    unsigned char buffer[512];
    while (device.IsProcessing()) {
        const auto deadline = controller.LastActivity() + milliseconds(timeoutMs);
        const auto now = HostController::Clock::now();
        if (now >= deadline) {
            device.on_timeout();
            if (device.IsProcessing()) {
                controller.OnLineError(device,
                                       "the device still awaits an answer after a time-out");
                return ExchangeEnd::LineFailed;
            }
            continue;
        }
        const auto wait = std::chrono::duration_cast<milliseconds>(deadline - now).count() + 1;
        pollfd fds[2] = {{port.Fd(), POLLIN, 0}, {interruptFd, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(wait)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            controller.OnLineError(device, std::string("poll: ") + std::strerror(errno));
            return ExchangeEnd::LineFailed;
        }
        if (fds[1].revents != 0) {
            return ExchangeEnd::Interrupted;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const long got = port.ReadSome(buffer, sizeof buffer);
            if (got < 0) {
                controller.OnLineError(device,
                                       "cannot read " + port.Path() + ": " + std::strerror(errno));
                return ExchangeEnd::LineFailed;
            }
            if (got > 0) {
                controller.NoteActivity();
                device.process(buffer, static_cast<unsigned>(got));
            }
        } else if (fds[0].revents != 0) {
            controller.OnLineError(device, port.Path() + " hung up");
            return ExchangeEnd::LineFailed;
        }
    }
    return ExchangeEnd::Idle;
}

}  // namespace kt9::host
