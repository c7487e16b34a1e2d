/*
 * Takes frames from the request reader, decides whether and by which unit each is heard, and
 * writes the answers to the line. Serve drives the loop: Reply works out when the echo and the
 * answer begin, Transmit spreads their bytes over time, and SleepUntil does the waiting, so that a
 * readable stop descriptor can cut a wait short. A stop or write failure inside Reply is not
 * reported from there; the next read finds it.
 */
#include "tools/sim/LineServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace kt9::sim {
namespace {

// A hang-up stays pending while the other end is closed, so a poll on the line would return at
// once over and over; hence a timed check. The log text in AwaitOtherEnd names this value too.
constexpr std::chrono::milliseconds kHangUpCheck(100);

}  // namespace

LineServer::LineServer(int fd, SimulatedUnit& unit, Options options)
    : LineServer(fd, std::vector<SimulatedUnit*>{&unit}, std::move(options)) {}

// Members are initialized in the order the class declares them: options_ takes over the argument
// first, so what follows must read options_ and not the moved-from parameter, and timing_ must be
// ready before reader_ gets it.
LineServer::LineServer(int fd, const std::vector<SimulatedUnit*>& units, Options options)
    : fd_(fd),
      units_(units),
      options_(std::move(options)),
      timing_(TimingOf(options_.line)),
      reader_(fd, timing_, options_.pace),
      settings_(options_.line) {
    for (SimulatedUnit* unit : units_) {
        // The table starts out all null, so a filled place means a duplicate address. at() throws
        // std::out_of_range for an address beyond 255.
        SimulatedUnit*& place = bySlave_.at(static_cast<std::size_t>(unit->Slave()));
        if (place != nullptr) {
            throw std::invalid_argument("two simulated units at slave address " +
                                        std::to_string(unit->Slave()));
        }
        place = unit;
    }
    if (options_.matchLineSettings) {
        settings_.Preset(fd_);
        // Without a terminal speed Mismatch finds nothing to compare, so frames are heard at
        // whatever speed the host chose.
        if (!settings_.Possible() && options_.log) {
            options_.log("answering at any line settings: " + std::to_string(options_.line.baud) +
                         " baud is no terminal speed that a host could set");
        }
    }
}

std::string LineServer::Serve(int stopFd) {
    for (;;) {
        const RequestReader::Received request = reader_.Next(stopFd);
        switch (request.outcome) {
            case RequestReader::Outcome::Stopped: return {};
            case RequestReader::Outcome::Failed: return request.failure;
            case RequestReader::Outcome::HungUp:
                if (!AwaitOtherEnd(stopFd)) {
                    return {};
                }
                continue;
            case RequestReader::Outcome::Frame: break;
        }
        // Read as the frame ends: a host that scans changes them between frames.
        const bool heard = !options_.matchLineSettings || AtOwnLineSettings();
        // Paced, the unit has the request once its last byte is off the wire.
        if (options_.pace &&
            !SleepUntil(request.firstByte + timing_.Frame(request.bytes.size()), stopFd)) {
            return {};
        }
        // A received frame holds at least one byte, and any byte value is a valid index into the
        // 256 places.
        const std::uint8_t slave = request.bytes[0];
        SimulatedUnit* const unit = bySlave_[slave];
        std::string verdict = request.verdict;
        // Foreign line settings outrank the reader's verdict. Only an intact frame can become
        // wrong_slave, so a broken one keeps its crc or timeout verdict whatever address it seems
        // to carry.
        if (!heard) {
            verdict = "line_setting";
        } else if (verdict == "ok" && unit == nullptr && slave != 0) {
            verdict = "wrong_slave";
        }
        // Traced before the verdict is acted on, so that ignored frames show up as well.
        if (options_.trace != nullptr) {
            options_.trace->Received(request.bytes.data(), request.bytes.size(), verdict);
        }
        if (verdict != "ok") {
            continue;
        }
        if (unit != nullptr) {
            // Stopped or hung up mid-answer: the next read says which.
            Reply(request, unit->Handle(request.bytes), stopFd);
            continue;
        }
        // Every unit carries out a broadcast; none answers it.
        for (SimulatedUnit* member : units_) {
            // Only address 0 gets here: an intact frame for another address without a unit became
            // wrong_slave above. The returned answers are dropped.
            member->Handle(request.bytes);
        }
    }
}

bool LineServer::AtOwnLineSettings() {
    const std::optional<std::string> other = settings_.Mismatch(fd_);
    if (!other) {
        return true;
    }
    if (!mismatchSaid_ && options_.log) {
        options_.log("ignoring frames sent at line settings other than its own " + settings_.Own() +
                     " (the host's side of the pty is at " + *other +
                     "), as a unit hears noise; said once");
    }
    // Not cleared when the settings match again, so a host that scans through many baud rates
    // causes one message in all.
    mismatchSaid_ = true;
    return false;
}

void LineServer::Reply(const RequestReader::Received& request, const Answer& answer, int stopFd) {
    Clock::time_point begin = Clock::now();
    if (options_.pace) {
        // The echo comes back as the request goes out; the answer begins
        // after the request's end, the silent interval and the turnaround.
        if (!Transmit(answer.echo, request.firstByte, timing_.character, stopFd)) {
            return;
        }
        // For 8 bytes at 9600 baud 8N1 and 5 ms turnaround this is about 8.33 + 3.65 + 5 = 16.98
        // ms after the request's first byte. If that moment had passed when Reply was entered, the
        // time of entry counts instead.
        begin = std::max(begin, request.firstByte + timing_.Frame(request.bytes.size()) +
                                    timing_.silence + options_.turnaround);
    } else if (!Transmit(answer.echo, begin, Clock::duration(0), stopFd)) {
        return;
    }
    // An interval asked for by the unit wins, even unpaced; otherwise the bytes follow at line
    // speed when paced and in one go when not.
    const Clock::duration interval =
        answer.byteInterval.count() > 0
            ? Clock::duration(answer.byteInterval)
            : Clock::duration(options_.pace ? timing_.character : Clock::duration(0));
    Transmit(answer.bytes, begin + answer.delay, interval, stopFd);
}

bool LineServer::Transmit(const std::vector<std::uint8_t>& bytes, Clock::time_point begin,
                          Clock::duration interval, int stopFd) {
    if (bytes.empty()) {
        return true;
    }
    if (!SleepUntil(begin, stopFd)) {
        return false;
    }
    if (options_.trace != nullptr) {
        options_.trace->Sent(bytes.data(), bytes.size());
    }
    const Clock::time_point first =
        begin + (options_.pace ? Clock::duration(timing_.character) : Clock::duration(0));
    // Absolute deadlines: a sleep per byte would add its wake-up lateness
    // to every byte after it.
    const std::size_t step = interval.count() > 0 ? 1 : bytes.size();
    for (std::size_t sent = 0; sent < bytes.size(); sent += step) {
        if (!SleepUntil(first + interval * static_cast<std::int64_t>(sent), stopFd)) {
            return false;
        }
        std::size_t done = 0;
        // A write may take only part of the step, so the rest is offered again; an interrupted
        // write is repeated, and any other failure gives up the remaining bytes.
        while (done < step) {
            const ssize_t written = ::write(fd_, bytes.data() + sent + done, step - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
    }
    return true;
}

// A deadline already past returns true at once without a look at stopFd, which lets late bytes
// catch up. The loop works out the remaining time afresh after an interrupted or early wake-up.
// With a negative stopFd no descriptor is polled and this is a plain sleep.
bool LineServer::SleepUntil(Clock::time_point deadline, int stopFd) const {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const timespec timeout{static_cast<std::time_t>(left.count() / 1000000000),
                               static_cast<long>(left.count() % 1000000000)};
        pollfd stop{stopFd, POLLIN, 0};
        const int ready = ppoll(&stop, stopFd >= 0 ? 1 : 0, &timeout, nullptr);
        if (ready > 0) {
            return false;
        }
    }
}

bool LineServer::AwaitOtherEnd(int stopFd) {
    if (options_.log) {
        options_.log("the line hung up (the other end closed it); checking every 100 ms");
    }
    for (;;) {
        if (!SleepUntil(Clock::now() + kHangUpCheck, stopFd)) {
            return false;
        }
        pollfd line{fd_, POLLIN, 0};
        // POLLHUP is reported without being asked for, and the zero timeout makes this a mere look
        // at the line's state. A failed poll counts as still hung up.
        if (poll(&line, 1, 0) >= 0 && (line.revents & POLLHUP) == 0) {
            if (options_.log) {
                options_.log("the other end is back");
            }
            return true;
        }
    }
}

}  // namespace kt9::sim
