#pragma once

#include "tools/common/FrameTrace.h"
#include "tools/host/events/Event.h"
#include "tools/host/line/LineStats.h"
#include "tools/host/line/LineTiming.h"
#include "tools/host/line/RtuAnswer.h"
#include "tools/host/line/SerialPort.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

struct LineConfig {
    std::string path;
    SerialSettings serial;
    int timeoutMs = 1000;
    int retries = 0;        // tries beyond the first for each request
    bool echo = false;      // the adapter echoes what is sent: read it back first
    std::string name = {};  // the line's name in its events
};

struct ExchangeResult {
    enum class Outcome { Answer, Failed, Interrupted };
    Outcome outcome = Outcome::Failed;
    std::vector<std::uint8_t> answer;  // the complete answer frame
    ErrorEvent error;                  // why it failed
};

// A Modbus RTU line: the port and its life (exclusive open, reopen with
// backoff after it is lost), the timing (silent interval, a response
// deadline from the moment the request has left the wire), retries, the
// local echo, answer checks, the trace and the statistics. It knows requests
// and answers, not the units that make them.
class Line {
public:
    using Clock = std::chrono::steady_clock;

    // Opens the port; throws std::runtime_error when it cannot (a set-up error).
    Line(LineConfig config, EventSink& events, tools::FrameTrace& trace,
         Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);

    const LineConfig& Config() const { return config_; }
    bool Up() const { return port_.has_value(); }
    // The cycle the line's events belong to.
    void SetCycle(int cycle) { cycle_ = cycle; }

    // While the port is lost: waits until the next reopen is due (0.5 s after
    // the loss, doubling to 30 s) and tries once. False when interrupted.
    bool WaitReopen(int interruptFd);
    // While on, each request gets one try whatever `retries` says: a unit
    // that is down costs the others one time-out at most.
    void SetSingleTry(bool on) { singleTry_ = on; }
    // Sends `request` and reads its answer, with retries.
    ExchangeResult Transact(const std::vector<std::uint8_t>& request, int interruptFd);

    LineStats& Stats() { return stats_; }

private:
    enum class Wait { Ready, Deadline, Interrupted };

    void Open();
    void LinkLost(const std::string& what);
    // Waits for `deadline` or the interrupt, whichever comes first.
    bool SleepUntil(Clock::time_point deadline, int interruptFd) const;
    Wait WaitReadable(Clock::time_point deadline, int interruptFd);
    // Appends what is waiting on the port to `rx`; false when the port failed.
    bool ReadInto(std::vector<std::uint8_t>& rx);
    // Waits for more of a frame of `size` bytes and appends what came.
    Wait ReadMore(std::vector<std::uint8_t>& rx, std::size_t size, Clock::time_point deadline,
                  int interruptFd);
    // Reads until `rx` holds `size` bytes or the deadline passes.
    Wait ReadUpTo(std::vector<std::uint8_t>& rx, std::size_t size, Clock::time_point deadline,
                  int interruptFd);
    void DropStale();
    void DrainUntilQuiet(Clock::time_point deadline, int interruptFd);
    // With --echo: reads the request's echo off the line; a result when that fails.
    std::optional<ExchangeResult> TakeEcho(const std::vector<std::uint8_t>& request,
                                           const RequestInfo& info, std::vector<std::uint8_t>& rx,
                                           Clock::time_point deadline, int interruptFd);
    // Without --echo: whether what came is the request's own bytes.
    bool CameBack(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& rx,
                  const AnswerVerdict& verdict, Clock::time_point leftAt,
                  Clock::time_point completedAt, int interruptFd);
    ExchangeResult TryOnce(const std::vector<std::uint8_t>& request, const RequestInfo& info,
                           int interruptFd);
    ExchangeResult Failure(const RequestInfo& info, LineFault fault, std::string what,
                           int exceptionCode = 0);
    void Traced(const std::vector<std::uint8_t>& rx, const std::string& verdict);

    LineConfig config_;
    LineTiming timing_;
    EventSink& events_;
    tools::FrameTrace& trace_;
    Rs485Ioctl rs485Ioctl_;
    std::optional<SerialPort> port_;
    bool pseudoTerminal_ = false;
    LineStats stats_;
    int cycle_ = 0;
    bool singleTry_ = false;
    Clock::time_point lastActivity_ = Clock::now();
    Clock::duration backoff_{};
    Clock::time_point nextReopen_{};
};

}  // namespace kt9::host
