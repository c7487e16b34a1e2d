#include "tools/sim/LineServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace kt9::sim {
namespace {

constexpr std::chrono::milliseconds kHangUpCheck(100);

}  // namespace

LineServer::LineServer(int fd, SimulatedUnit& unit, Options options)
    : fd_(fd),
      unit_(unit),
      options_(std::move(options)),
      timing_(TimingOf(options_.line)),
      reader_(fd, timing_, options_.pace) {}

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
        // Paced, the unit has the request once its last byte is off the wire.
        if (options_.pace &&
            !SleepUntil(request.firstByte + timing_.Frame(request.bytes.size()), stopFd)) {
            return {};
        }
        const bool ours = request.bytes[0] == unit_.Slave() || request.bytes[0] == 0;
        const std::string verdict =
            request.verdict == "ok" && !ours ? std::string("wrong_slave") : request.verdict;
        if (options_.trace != nullptr) {
            options_.trace->Received(request.bytes.data(), request.bytes.size(), verdict);
        }
        if (verdict == "ok") {
            // Stopped or hung up mid-answer: the next read says which.
            Reply(request, unit_.Handle(request.bytes), stopFd);
        }
    }
}

void LineServer::Reply(const RequestReader::Received& request, const Answer& answer, int stopFd) {
    Clock::time_point begin = Clock::now();
    if (options_.pace) {
        // The echo comes back as the request goes out; the answer begins
        // after the request's end, the silent interval and the turnaround.
        if (!Transmit(answer.echo, request.firstByte, timing_.character, stopFd)) {
            return;
        }
        begin = std::max(begin, request.firstByte + timing_.Frame(request.bytes.size()) +
                                    timing_.silence + options_.turnaround);
    } else if (!Transmit(answer.echo, begin, Clock::duration(0), stopFd)) {
        return;
    }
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
        if (poll(&line, 1, 0) >= 0 && (line.revents & POLLHUP) == 0) {
            if (options_.log) {
                options_.log("the other end is back");
            }
            return true;
        }
    }
}

}  // namespace kt9::sim
