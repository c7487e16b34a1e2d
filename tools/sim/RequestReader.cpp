#include "tools/sim/RequestReader.h"

#include "tools/sim/Crc16.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace kt9::sim {
namespace {

// A USB adapter hands received bytes over in packets up to its latency timer
// (16 ms by default) apart, so an unpaced frame may pause that long.
constexpr std::chrono::milliseconds kUnpacedGap(20);
constexpr std::size_t kMaxFrame = 256;

// Request layouts: a fixed part, then as many bytes as the byte at
// `countAt` says (0: none), then the CRC.
struct LengthRule {
    std::uint8_t function;
    std::uint8_t fixed;
    std::uint8_t countAt;
};
constexpr std::array<LengthRule, 10> kLengthRules{{
    {0x01, 6, 0},   // read coils
    {0x02, 6, 0},   // read discrete inputs
    {0x03, 6, 0},   // read holding registers
    {0x04, 6, 0},   // read input registers
    {0x05, 6, 0},   // write single coil
    {0x06, 6, 0},   // write single register
    {0x0F, 7, 6},   // write multiple coils
    {0x10, 7, 6},   // write multiple registers
    {0x16, 8, 0},   // mask write register
    {0x17, 11, 10}  // read/write multiple registers
}};

}  // namespace

int RequestLength(const std::vector<std::uint8_t>& head) {
    if (head.size() < 2) {
        return 0;
    }
    const auto rule = std::find_if(kLengthRules.begin(), kLengthRules.end(),
                                   [&](const LengthRule& r) { return r.function == head[1]; });
    if (rule == kLengthRules.end()) {
        return -1;
    }
    if (rule->countAt == 0) {
        return rule->fixed + 2;
    }
    if (head.size() <= rule->countAt) {
        return 0;
    }
    return rule->fixed + head[rule->countAt] + 2;
}

RequestReader::RequestReader(int fd, const LineTiming& timing, bool paced)
    : fd_(fd), timing_(timing), paced_(paced) {}

RequestReader::Clock::duration RequestReader::Gap() const {
    return paced_ ? Clock::duration(timing_.silence)
                  : std::max(Clock::duration(timing_.silence), Clock::duration(kUnpacedGap));
}

RequestReader::Received RequestReader::Next(int stopFd) {
    Received got;
    const auto ended = [&got](Wait wait) {
        got.outcome = wait == Wait::Stopped  ? Outcome::Stopped
                      : wait == Wait::HungUp ? Outcome::HungUp
                                             : Outcome::Failed;
        got.bytes.clear();
        return got;
    };
    while (pending_.empty()) {
        Wait wait = WaitForInput(stopFd, nullptr, got.failure);
        if (wait == Wait::Ready) {
            wait = ReadAvailable(got.failure);
        }
        if (wait != Wait::Ready) {
            return ended(wait);
        }
    }
    got.firstByte = lastByte_;
    std::size_t size = 0;
    for (;;) {
        const int length = RequestLength(pending_);
        if (length > 0 && pending_.size() >= static_cast<std::size_t>(length)) {
            size = static_cast<std::size_t>(length);
            break;
        }
        if (pending_.size() >= kMaxFrame) {
            size = pending_.size();
            break;
        }
        // Under pacing the bytes so far are on the wire until one character
        // time each has passed since the first.
        const Clock::time_point wireEnd =
            paced_ ? std::max(lastByte_, got.firstByte + timing_.Frame(pending_.size()))
                   : lastByte_;
        const Clock::time_point deadline = wireEnd + Gap();
        Wait wait = WaitForInput(stopFd, &deadline, got.failure);
        if (wait == Wait::TimedOut) {
            size = pending_.size();
            break;
        }
        if (wait == Wait::Ready) {
            wait = ReadAvailable(got.failure);
        }
        if (wait != Wait::Ready) {
            return ended(wait);
        }
    }
    got.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    const int length = RequestLength(got.bytes);
    if (got.bytes.size() < 4 ||
        (length > 0 && got.bytes.size() < static_cast<std::size_t>(length))) {
        got.verdict = "timeout";
    } else if (CrcMatches(got.bytes)) {
        got.verdict = "ok";
        return got;
    } else {
        got.verdict = "crc";
    }
    // After a broken frame the line is in step again only after a silence:
    // what follows without one belongs to the broken frame.
    for (;;) {
        got.bytes.insert(got.bytes.end(), pending_.begin(), pending_.end());
        pending_.clear();
        const Clock::time_point deadline = lastByte_ + Gap();
        std::string failure;
        if (WaitForInput(stopFd, &deadline, failure) != Wait::Ready ||
            ReadAvailable(failure) != Wait::Ready) {
            return got;
        }
    }
}

RequestReader::Wait RequestReader::WaitForInput(int stopFd, const Clock::time_point* deadline,
                                                std::string& failure) {
    for (;;) {
        timespec timeout{};
        if (deadline != nullptr) {
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return Wait::TimedOut;
            }
            timeout.tv_sec = static_cast<std::time_t>(left.count() / 1000000000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready =
            ppoll(fds, stopFd >= 0 ? 2 : 1, deadline != nullptr ? &timeout : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = std::string("poll: ") + std::strerror(errno);
            return Wait::Failed;
        }
        if (stopFd >= 0 && fds[1].revents != 0) {
            return Wait::Stopped;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return Wait::Ready;
        }
        if ((fds[0].revents & POLLHUP) != 0) {
            return Wait::HungUp;
        }
        if (fds[0].revents != 0) {
            failure = "the line reports an error";
            return Wait::Failed;
        }
    }
}

RequestReader::Wait RequestReader::ReadAvailable(std::string& failure) {
    std::uint8_t buffer[kMaxFrame];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
        pending_.insert(pending_.end(), buffer, buffer + got);
        lastByte_ = Clock::now();
        return Wait::Ready;
    }
    if (got == 0 || errno == EIO) {
        return Wait::HungUp;  // a pty whose other end is closed reads as EIO
    }
    if (errno == EINTR || errno == EAGAIN) {
        return Wait::Ready;
    }
    failure = std::string("read: ") + std::strerror(errno);
    return Wait::Failed;
}

}  // namespace kt9::sim
