#include "tools/host/line/Line.h"

#include "tests/support/RtuFrames.h"
#include "tools/common/UniqueFd.h"
#include "tools/sim/PseudoTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kt9::host {
namespace {

using kt9::testing::Frame;
using kt9::testing::ReadAnswer;
using kt9::testing::WithCrc;
using std::chrono::milliseconds;

const Frame kRead = WithCrc({1, 3, 0x01, 0x00, 0x00, 0x02});
const Frame kAnswer = ReadAnswer(1, {235, 450});
// A time-out that a peer answering at once never comes near, even on a
// loaded machine under a sanitizer.
constexpr int kTimeoutMs = 1000;
// Bounds every wait for something that must happen.
constexpr milliseconds kLongestWait(10000);

// Waits until `done()` holds, at most kLongestWait; whether it does.
template <typename Done>
bool WaitUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// The host's side of a pty, opened before the host opens it, to see how many
// bytes wait there for the host without taking any.
class HostSide {
public:
    explicit HostSide(const sim::PseudoTerminal& pty)
        : fd_(::open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

    std::size_t Waiting() const {
        int count = 0;
        return ::ioctl(fd_.Get(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
    }

private:
    tools::UniqueFd fd_;
};

struct RecordedEvents : EventSink {
    void Emit(const Event& event) override { events.push_back(event); }
    std::vector<LinkEvent> Links() const {
        std::vector<LinkEvent> links;
        for (const auto& event : events) {
            if (const auto* link = std::get_if<LinkEvent>(&event.body)) {
                links.push_back(*link);
            }
        }
        return links;
    }
    std::vector<Event> events;
};

void Send(int fd, const Frame& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The unit's end of a pty: takes 8-byte requests and lets the test answer
// each (by its number) from a thread of its own.
class Peer {
public:
    using Answer = std::function<void(int fd, const Frame& request, int number)>;

    Peer(const sim::PseudoTerminal& pty, Answer answer)
        : fd_(pty.Master()), answer_(std::move(answer)), thread_([this] { Run(); }) {}
    ~Peer() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        Frame pending;
        int number = 0;
        while (!stop_) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) {
                continue;
            }
            std::uint8_t buffer[256];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                // A host closing its end makes the master report EIO for a moment.
                std::this_thread::sleep_for(milliseconds(10));
                continue;
            }
            pending.insert(pending.end(), buffer, buffer + got);
            while (pending.size() >= 8) {
                const Frame request(pending.begin(), pending.begin() + 8);
                pending.erase(pending.begin(), pending.begin() + 8);
                answer_(fd_, request, ++number);
            }
        }
    }

    int fd_;
    Answer answer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A link in a scratch folder that a test points at one pty and then at
// another, as udev does when an adapter goes away and comes back.
class PortLink {
public:
    PortLink() {
        char folder[] = "/tmp/kt9-line-test-XXXXXX";
        EXPECT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/port";
    }
    ~PortLink() {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    const std::string& Path() const { return path_; }
    bool PointAt(const std::string& target) {
        ::unlink(path_.c_str());
        return ::symlink(target.c_str(), path_.c_str()) == 0;
    }

private:
    std::string folder_;
    std::string path_;
};

class LineTest : public ::testing::Test {
protected:
    LineTest() : stopRead_(-1), trace_("") {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        stopRead_.Reset(fds[0]);
        stopWrite_.Reset(fds[1]);
    }

    Line& Open(const std::string& path, int timeoutMs, int retries = 0, bool echo = false) {
        line_.emplace(LineConfig{path, SerialSettings{}, timeoutMs, retries, echo}, events_,
                      trace_);
        return *line_;
    }

    ExchangeResult Transact(const Frame& request) {
        return line_->Transact(request, stopRead_.Get());
    }

    RecordedEvents events_;
    tools::UniqueFd stopRead_;
    tools::UniqueFd stopWrite_;
    tools::FrameTrace trace_;
    std::optional<Line> line_;
};

TEST_F(LineTest, AnswersAreHandedOverWhole) {
    sim::PseudoTerminal pty;
    Peer peer(pty, [](int fd, const Frame&, int) { Send(fd, kAnswer); });
    Open(pty.SlavePath(), kTimeoutMs);
    const auto result = Transact(kRead);
    ASSERT_EQ(result.outcome, ExchangeResult::Outcome::Answer) << result.error.what;
    EXPECT_EQ(result.answer, kAnswer);
    EXPECT_EQ(line_->Stats().Get().answers, 1U);
}

TEST_F(LineTest, ATrickleDoesNotExtendTheDeadline) {
    // Twenty registers, a byte every 50 ms: the answer is whole after more
    // than two seconds, every byte well within the time-out of the one before.
    const Frame read = WithCrc({1, 3, 0x01, 0x00, 0x00, 20});
    const Frame answer = ReadAnswer(1, std::vector<std::uint16_t>(20, 235));
    constexpr milliseconds kByteInterval(50);
    constexpr milliseconds kTimeout(200);
    // What a loaded machine may add before the host notices its deadline.
    constexpr milliseconds kLateness(1000);
    const auto wholeAnswer = kByteInterval * static_cast<int>(answer.size() - 1);
    ASSERT_LT(kTimeout + kLateness, wholeAnswer);

    sim::PseudoTerminal pty;
    std::atomic<bool> stop{false};
    Peer peer(pty, [&](int fd, const Frame&, int) {
        for (std::size_t i = 0; i < answer.size() && !stop; ++i) {
            Send(fd, Frame{answer[i]});
            std::this_thread::sleep_for(kByteInterval);
        }
    });
    Open(pty.SlavePath(), static_cast<int>(kTimeout.count()));
    const auto started = std::chrono::steady_clock::now();
    const auto result = Transact(read);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    stop = true;
    ASSERT_EQ(result.outcome, ExchangeResult::Outcome::Failed);
    EXPECT_EQ(result.error.fault, LineFault::Timeout);
    // Only the deadline ends this exchange before the whole answer is in.
    EXPECT_LT(elapsed, kTimeout + kLateness);
}

TEST_F(LineTest, ALateAnswerIsNeverTakenForTheNextRequest) {
    sim::PseudoTerminal pty;
    HostSide hostSide(pty);
    const Frame longer = ReadAnswer(1, {1, 2, 3});
    std::atomic<bool> givenUp{false};
    Peer peer(pty, [&](int fd, const Frame&, int number) {
        if (number == 1) {
            // Late for sure: only once the host has given up on it.
            WaitUntil([&givenUp] { return givenUp.load(); });
            Send(fd, longer);
        } else {
            Send(fd, kAnswer);
        }
    });
    Open(pty.SlavePath(), kTimeoutMs);
    EXPECT_EQ(Transact(kRead).error.fault, LineFault::Timeout);
    givenUp = true;
    // The next request leaves with the late answer waiting on the host's side.
    ASSERT_TRUE(WaitUntil([&] { return hostSide.Waiting() >= longer.size(); }));
    const auto result = Transact(kRead);
    ASSERT_EQ(result.outcome, ExchangeResult::Outcome::Answer) << result.error.what;
    EXPECT_EQ(result.answer, kAnswer);
}

TEST_F(LineTest, RetriesUntilAnAnswerComes) {
    sim::PseudoTerminal pty;
    Peer peer(pty, [](int fd, const Frame&, int number) {
        if (number == 2) {
            Send(fd, kAnswer);
        }
    });
    Open(pty.SlavePath(), kTimeoutMs, 2);
    const auto result = Transact(kRead);
    EXPECT_EQ(result.outcome, ExchangeResult::Outcome::Answer) << result.error.what;
    const auto& counts = line_->Stats().Get();
    EXPECT_EQ(counts.requests, 2U);
    EXPECT_EQ(counts.retries, 1U);
    EXPECT_EQ(counts.timeouts, 1U);
    EXPECT_EQ(counts.answers, 1U);
}

TEST_F(LineTest, TheLocalEchoIsDroppedOrReported) {
    sim::PseudoTerminal pty;
    Peer peer(pty, [](int fd, const Frame& request, int) {
        Send(fd, request);
        Send(fd, kAnswer);
    });
    Open(pty.SlavePath(), kTimeoutMs, 0, true);
    const auto dropped = Transact(kRead);
    ASSERT_EQ(dropped.outcome, ExchangeResult::Outcome::Answer) << dropped.error.what;
    EXPECT_EQ(dropped.answer, kAnswer);

    line_.reset();
    Open(pty.SlavePath(), kTimeoutMs);
    const auto reported = Transact(kRead);
    ASSERT_EQ(reported.outcome, ExchangeResult::Outcome::Failed);
    EXPECT_EQ(reported.error.fault, LineFault::Echo);
    EXPECT_EQ(line_->Stats().Get().echoFaults, 1U);
}

TEST_F(LineTest, AWrongEchoIsAnEchoFault) {
    sim::PseudoTerminal pty;
    Peer peer(pty, [](int fd, const Frame&, int) { Send(fd, kAnswer); });
    Open(pty.SlavePath(), kTimeoutMs, 0, true);
    const auto result = Transact(kRead);
    EXPECT_EQ(result.error.fault, LineFault::Echo);
}

TEST_F(LineTest, ALostPortGoesDownAndComesBack) {
    PortLink link;
    std::optional<sim::PseudoTerminal> pty(std::in_place);
    ASSERT_TRUE(link.PointAt(pty->SlavePath()));
    Open(link.Path(), 200);
    pty.reset();  // the other end is gone
    const auto lost = Transact(kRead);
    EXPECT_EQ(lost.error.fault, LineFault::Io);
    EXPECT_FALSE(line_->Up());
    ASSERT_EQ(events_.Links().size(), 1U);
    EXPECT_FALSE(events_.Links()[0].up);

    sim::PseudoTerminal back;
    ASSERT_TRUE(link.PointAt(back.SlavePath()));
    for (int attempt = 0; attempt < 5 && !line_->Up(); ++attempt) {
        ASSERT_TRUE(line_->WaitReopen(stopRead_.Get()));
    }
    EXPECT_TRUE(line_->Up());
    ASSERT_EQ(events_.Links().size(), 2U);
    EXPECT_TRUE(events_.Links()[1].up);
    EXPECT_EQ(line_->Stats().Get().linkDowns, 1U);
}

TEST_F(LineTest, AnInterruptEndsTheWaitForAReopen) {
    PortLink link;
    std::optional<sim::PseudoTerminal> pty(std::in_place);
    ASSERT_TRUE(link.PointAt(pty->SlavePath()));
    Open(link.Path(), 200);
    pty.reset();
    Transact(kRead);
    ASSERT_FALSE(line_->Up());
    const char stop = 2;
    ASSERT_EQ(::write(stopWrite_.Get(), &stop, 1), 1);
    EXPECT_FALSE(line_->WaitReopen(stopRead_.Get()));
}

}  // namespace
}  // namespace kt9::host
