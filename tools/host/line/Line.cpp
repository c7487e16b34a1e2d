#include "tools/host/line/Line.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kt9::host {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstBackoff{500};
constexpr milliseconds kLongestBackoff{30000};
constexpr int kBusyException = 6;
constexpr std::size_t kReadChunk = 512;

// What is left until `deadline`, for ppoll: to the microsecond, as the
// silent interval is a few of them at high baud rates.
timespec TimeUntil(Line::Clock::time_point deadline) {
    using std::chrono::microseconds;
    const auto left = std::chrono::ceil<microseconds>(deadline - Line::Clock::now()).count();
    const long long bounded = std::clamp<long long>(left, 0, 60LL * 1000 * 1000);
    return timespec{static_cast<time_t>(bounded / 1000000),
                    static_cast<long>((bounded % 1000000) * 1000)};
}

// A busy unit may answer the next try; another exception will not change.
bool WorthRetrying(const ErrorEvent& error) {
    return error.fault != LineFault::Io &&
           (error.fault != LineFault::Exception || error.exceptionCode == kBusyException);
}

std::string ExceptionVerdict(int code) {
    char text[24];
    std::snprintf(text, sizeof text, "exception %02x", static_cast<unsigned>(code) & 0xFFU);
    return text;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Line::Line(LineConfig config, EventSink& events, tools::FrameTrace& trace, Rs485Ioctl rs485Ioctl)
    : config_(std::move(config)),
      timing_(config_.serial.baud, config_.serial.dataBits, config_.serial.parity != PARITY_NONE,
              config_.serial.stopBits),
      events_(events),
      trace_(trace),
      rs485Ioctl_(rs485Ioctl) {
    Open();
}

void Line::Open() {
    port_.emplace(config_.path, config_.serial, rs485Ioctl_);
    pseudoTerminal_ = port_->IsPseudoTerminal();
    backoff_ = kFirstBackoff;
}

void Line::LinkLost(const std::string& what) {
    port_.reset();
    stats_.LinkDown();
    backoff_ = kFirstBackoff;
    nextReopen_ = Clock::now() + backoff_;
    events_.Emit(Event{cycle_, LinkEvent{false, config_.path, what}, config_.name});
}

bool Line::WaitReopen(int interruptFd) {
    if (Up()) {
        return true;
    }
    if (!SleepUntil(nextReopen_, interruptFd)) {
        return false;
    }
    try {
        Open();
        events_.Emit(Event{cycle_, LinkEvent{true, config_.path, "reopened"}, config_.name});
    } catch (const std::runtime_error&) {
        backoff_ = std::min<Clock::duration>(backoff_ * 2, kLongestBackoff);
        nextReopen_ = Clock::now() + backoff_;
    }
    return true;
}

bool Line::SleepUntil(Clock::time_point deadline, int interruptFd) const {
    // Past already: no system call (the next wait sees an interrupt).
    if (Clock::now() >= deadline) {
        return true;
    }
    for (;;) {
        pollfd fd{interruptFd, POLLIN, 0};
        const timespec left = TimeUntil(deadline);
        const int ready = ppoll(&fd, 1, &left, nullptr);
        if (ready > 0) {
            return false;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true;
        }
    }
}

Line::Wait Line::WaitReadable(Clock::time_point deadline, int interruptFd) {
    for (;;) {
        pollfd fds[2] = {{port_->Fd(), POLLIN, 0}, {interruptFd, POLLIN, 0}};
        const timespec left = TimeUntil(deadline);
        const int ready = ppoll(fds, 2, &left, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (fds[1].revents != 0) {
            return Wait::Interrupted;
        }
        if (ready > 0) {
            return Wait::Ready;  // data, a hang-up or an error: the read tells
        }
        if (Clock::now() >= deadline) {
            return Wait::Deadline;
        }
    }
}

bool Line::ReadInto(std::vector<std::uint8_t>& rx) {
    unsigned char buffer[kReadChunk];
    const long got = port_->ReadSome(buffer, sizeof buffer);
    if (got > 0) {
        rx.insert(rx.end(), buffer, buffer + got);
        lastActivity_ = Clock::now();
        return true;
    }
    if (got == 0) {
        return true;
    }
    LinkLost(got == SerialPort::kHungUp
                 ? config_.path + " hung up"
                 : "cannot read " + config_.path + ": " + std::strerror(errno));
    return false;
}

Line::Wait Line::ReadMore(std::vector<std::uint8_t>& rx, std::size_t size,
                          Clock::time_point deadline, int interruptFd) {
    // Part of a frame is in: the rest cannot be there before its bytes
    // have travelled, so sleep until then instead of waking per byte, and
    // on through the silent interval that must follow the frame anyway:
    // one wake-up for both.
    if (!rx.empty() && size > rx.size()) {
        const auto frameEnd = Clock::now() + timing_.Frame(size - rx.size());
        if (!SleepUntil(std::min(frameEnd + timing_.SilentInterval(), deadline), interruptFd)) {
            return Wait::Interrupted;
        }
        // By then the rest is usually in: read it without another wait.
        const std::size_t had = rx.size();
        if (!ReadInto(rx) || rx.size() > had) {
            // Sent back to back, as RTU framing demands, the frame's last
            // byte left the wire by its end: the silence counts from there.
            if (rx.size() >= size) {
                lastActivity_ = std::min(lastActivity_, frameEnd);
            }
            return Wait::Ready;
        }
    }
    const Wait wait = WaitReadable(deadline, interruptFd);
    if (wait == Wait::Ready) {
        ReadInto(rx);
    }
    return wait;
}

Line::Wait Line::ReadUpTo(std::vector<std::uint8_t>& rx, std::size_t size,
                          Clock::time_point deadline, int interruptFd) {
    while (rx.size() < size && Up()) {
        const Wait wait = ReadMore(rx, size, deadline, interruptFd);
        if (wait != Wait::Ready) {
            return wait;
        }
    }
    return Wait::Ready;
}

void Line::DropStale() {
    // Bounded: a babbling line must not hold the request back for ever.
    constexpr int kMostReads = 16;
    std::vector<std::uint8_t> stale;
    bool dropped = false;
    for (int read = 0; read < kMostReads && Up() && ReadInto(stale) && !stale.empty(); ++read) {
        Traced(stale, "dropped");
        stale.clear();
        dropped = true;
    }
    // A quiet line has nothing the flush could drop; spare the call.
    if (dropped && Up()) {
        port_->FlushInput();
    }
}

void Line::DrainUntilQuiet(Clock::time_point deadline, int interruptFd) {
    // A USB adapter may hold bytes back this long, even inside a frame.
    constexpr milliseconds kAdapterPause{20};
    const Clock::duration quiet =
        std::max<Clock::duration>(timing_.SilentInterval(), kAdapterPause);
    std::vector<std::uint8_t> rest;
    while (Up()) {
        const auto quietEnd = std::min(Clock::now() + quiet, deadline);
        if (WaitReadable(quietEnd, interruptFd) != Wait::Ready || !ReadInto(rest)) {
            break;
        }
    }
    if (!rest.empty()) {
        Traced(rest, "dropped");
    }
}

void Line::Traced(const std::vector<std::uint8_t>& rx, const std::string& verdict) {
    trace_.Received(rx.data(), rx.size(), verdict);
}

ExchangeResult Line::Failure(const RequestInfo& info, LineFault fault, std::string what,
                             int exceptionCode) {
    stats_.Fault(fault);
    ExchangeResult result;
    result.error = ErrorEvent{std::move(what), info, fault, exceptionCode};
    return result;
}

ExchangeResult Line::Transact(const std::vector<std::uint8_t>& request, int interruptFd) {
    const auto info = DescribeRequest(request);
    if (!info) {
        ExchangeResult result;
        result.error.what = "not a request the line can send";
        return result;
    }
    ExchangeResult result;
    const int retries = singleTry_ ? 0 : config_.retries;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (!Up()) {
            return Failure(*info, LineFault::Io, "the link to " + config_.path + " is down");
        }
        stats_.Request(attempt > 0);
        result = TryOnce(request, *info, interruptFd);
        if (result.outcome != ExchangeResult::Outcome::Failed || !WorthRetrying(result.error)) {
            break;
        }
    }
    return result;
}

std::optional<ExchangeResult> Line::TakeEcho(const std::vector<std::uint8_t>& request,
                                             const RequestInfo& info, std::vector<std::uint8_t>& rx,
                                             Clock::time_point deadline, int interruptFd) {
    if (ReadUpTo(rx, request.size(), deadline, interruptFd) == Wait::Interrupted) {
        ExchangeResult interrupted;
        interrupted.outcome = ExchangeResult::Outcome::Interrupted;
        return interrupted;
    }
    if (!Up()) {
        return Failure(info, LineFault::Io, "the link to " + config_.path + " was lost");
    }
    if (!StartsWith(rx, request)) {
        Traced(rx, FaultName(rx.empty() ? LineFault::Timeout : LineFault::Echo));
        if (rx.empty()) {
            return Failure(info, LineFault::Timeout, "response time-out");
        }
        DrainUntilQuiet(deadline, interruptFd);
        return Failure(info, LineFault::Echo, "the local echo differs from the request");
    }
    const auto echoEnd = rx.begin() + static_cast<std::ptrdiff_t>(request.size());
    Traced(std::vector<std::uint8_t>(rx.begin(), echoEnd), "echo");
    rx.erase(rx.begin(), echoEnd);
    return std::nullopt;
}

bool Line::CameBack(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& rx,
                    const AnswerVerdict& verdict, Clock::time_point leftAt,
                    Clock::time_point completedAt, int interruptFd) {
    const auto common = static_cast<std::ptrdiff_t>(std::min(rx.size(), request.size()));
    if (verdict.state == AnswerVerdict::State::Fault &&
        std::equal(rx.begin(), rx.begin() + common, request.begin())) {
        // What failed as an answer may be the request itself: read the rest of it.
        ReadUpTo(rx, request.size(), Clock::now() + timing_.Frame(request.size()), interruptFd);
        return StartsWith(rx, request);
    }
    // A 06 answer equals its request; only the time tells the echo apart,
    // and a pseudo-terminal has no travel time to judge.
    return verdict.state == AnswerVerdict::State::Answer && !pseudoTerminal_ &&
           verdict.size == request.size() && StartsWith(rx, request) &&
           completedAt < leftAt + timing_.Frame(verdict.size);
}

ExchangeResult Line::TryOnce(const std::vector<std::uint8_t>& request, const RequestInfo& info,
                             int interruptFd) {
    ExchangeResult interrupted;
    interrupted.outcome = ExchangeResult::Outcome::Interrupted;
    // Frames are kept apart by the silent interval, measured from the last
    // byte on the line; what came in since belongs to no request of ours.
    if (!SleepUntil(lastActivity_ + timing_.SilentInterval(), interruptFd)) {
        return interrupted;
    }
    DropStale();
    if (!Up()) {
        return Failure(info, LineFault::Io, "the link to " + config_.path + " is down");
    }
    const auto sentAt = Clock::now();
    if (!port_->WriteAll(request.data(), request.size())) {
        const std::string what = "cannot write to " + config_.path + ": " + std::strerror(errno);
        LinkLost(what);
        return Failure(info, LineFault::Io, what);
    }
    trace_.Sent(request.data(), request.size());
    const auto leftAt = sentAt + timing_.Frame(request.size());
    lastActivity_ = leftAt;
    const auto deadline =
        leftAt + milliseconds(config_.timeoutMs) + timing_.Frame(AnswerSize(info));

    std::vector<std::uint8_t> rx;
    if (config_.echo) {
        if (auto failed = TakeEcho(request, info, rx, deadline, interruptFd)) {
            return std::move(*failed);
        }
    }

    AnswerVerdict verdict = CheckAnswer(info, rx.data(), rx.size());
    while (verdict.state == AnswerVerdict::State::Incomplete) {
        // Until the header is in, the frame's size is not known: expect
        // the normal answer, which no shorter answer (an exception) outlasts.
        constexpr std::size_t kHeader = 3;
        const Wait wait = ReadMore(rx, rx.size() < kHeader ? AnswerSize(info) : verdict.size,
                                   deadline, interruptFd);
        if (wait == Wait::Interrupted) {
            return interrupted;
        }
        if (!Up()) {
            Traced(rx, FaultName(LineFault::Io));
            return Failure(info, LineFault::Io, "the link to " + config_.path + " was lost");
        }
        if (wait == Wait::Deadline) {
            Traced(rx, FaultName(LineFault::Timeout));
            return Failure(info, LineFault::Timeout, "response time-out");
        }
        verdict = CheckAnswer(info, rx.data(), rx.size());
    }
    const auto completedAt = lastActivity_;

    if (!config_.echo && CameBack(request, rx, verdict, leftAt, completedAt, interruptFd)) {
        Traced(rx, FaultName(LineFault::Echo));
        DrainUntilQuiet(deadline, interruptFd);
        return Failure(info, LineFault::Echo,
                       "the request came back: a local echo of the adapter? (try --echo)");
    }

    const double latencyMs =
        std::chrono::duration<double, std::milli>(completedAt - sentAt).count();
    if (verdict.state == AnswerVerdict::State::Answer) {
        Traced(rx, "ok");
        stats_.Answer(latencyMs);
        ExchangeResult result;
        result.outcome = ExchangeResult::Outcome::Answer;
        result.answer.assign(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(verdict.size));
        return result;
    }
    if (verdict.fault == LineFault::Exception) {
        Traced(rx, ExceptionVerdict(verdict.exceptionCode));
        stats_.Answer(latencyMs);
    } else {
        Traced(rx, FaultName(verdict.fault));
        DrainUntilQuiet(deadline, interruptFd);
    }
    return Failure(info, verdict.fault, verdict.what, verdict.exceptionCode);
}

}  // namespace kt9::host
