#include "tests/support/RtuFrames.h"
#include "tests/tools/TraceFile.h"
#include "tools/common/UniqueFd.h"
#include "tools/sim/LineTiming.h"
#include "tools/sim/RequestReader.h"
#include "tools/sim/SimServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kt9::sim {
namespace {

using kt9::testing::Frame;
using kt9::testing::WithCrc;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Bounds every wait for bytes that must come; never reached when the unit works.
constexpr milliseconds kAnswerWait(5000);

Frame Read(std::uint16_t first, std::uint16_t count, std::uint8_t slave = 1) {
    return WithCrc({slave, 0x03, static_cast<std::uint8_t>(first >> 8U),
                    static_cast<std::uint8_t>(first & 0xFFU), 0, static_cast<std::uint8_t>(count)});
}

TEST(LineTimingTest, CharacterAndSilentIntervalFollowTheSettings) {
    struct Case {
        LineParameters line;
        nanoseconds character;
        nanoseconds silence;
    };
    const Case cases[] = {
        {{9600, 'N', 8, 1}, nanoseconds(1041666), nanoseconds(3645831)},
        {{9600, 'E', 8, 1}, nanoseconds(1145833), nanoseconds(4010415)},
        {{19200, 'N', 8, 2}, nanoseconds(572916), nanoseconds(2005206)},
        {{38400, 'O', 8, 1}, nanoseconds(286458), nanoseconds(1750000)},
        {{115200, 'N', 7, 1}, nanoseconds(78125), nanoseconds(1750000)},
    };
    for (const auto& c : cases) {
        const LineTiming timing = TimingOf(c.line);
        EXPECT_EQ(timing.character, c.character) << c.line.baud << c.line.parity;
        EXPECT_EQ(timing.silence, c.silence) << c.line.baud << c.line.parity;
        EXPECT_EQ(timing.Frame(8), c.character * 8);
    }
}

TEST(RequestLengthTest, ComesFromTheFunctionCodeAndByteCount) {
    struct Case {
        Frame head;
        int length;
    };
    const Case cases[] = {
        {{0x01}, 0},
        {{0x01, 0x03}, 8},
        {{0x01, 0x06, 0x03}, 8},
        {{0x01, 0x10, 0x03, 0x00, 0x00, 0x02}, 0},
        {{0x01, 0x10, 0x03, 0x00, 0x00, 0x02, 0x04}, 13},
        {{0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
        {{0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 1, 2}, 15},
        {{0x01, 0x11}, -1},
        {{0x01, 0x83}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestLength(c.head), c.length) << static_cast<int>(c.head.back());
    }
}

// A client on the unit's pty that notes when each byte arrived.
class Client {
public:
    explicit Client(const std::string& port)
        : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

    bool Valid() const { return fd_.Valid(); }

    // Notes the time before the write: no byte of the frame can reach the
    // unit earlier, however late this thread comes back from the write.
    void Send(const Frame& frame) {
        sentAt_ = Clock::now();
        ASSERT_EQ(::write(fd_.Get(), frame.data(), frame.size()),
                  static_cast<ssize_t>(frame.size()));
    }

    // Exactly `size` bytes, each with its arrival time.
    Frame Receive(std::size_t size, std::vector<Clock::time_point>* arrivals = nullptr) {
        Frame got;
        const Clock::time_point end = Clock::now() + kAnswerWait;
        while (got.size() < size && Clock::now() < end) {
            pollfd ready{fd_.Get(), POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) {
                continue;
            }
            std::uint8_t buffer[300];
            const ssize_t n = ::read(fd_.Get(), buffer, std::min(sizeof buffer, size - got.size()));
            for (ssize_t i = 0; i < n; ++i) {
                got.push_back(buffer[i]);
                if (arrivals != nullptr) {
                    arrivals->push_back(Clock::now());
                }
            }
        }
        return got;
    }

    // What a host sets on its side of the line.
    void Set(speed_t speed, bool twoStopBits) {
        termios tio{};
        ASSERT_EQ(tcgetattr(fd_.Get(), &tio), 0);
        ASSERT_EQ(cfsetispeed(&tio, speed), 0);
        ASSERT_EQ(cfsetospeed(&tio, speed), 0);
        tio.c_cflag = twoStopBits ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~tcflag_t{CSTOPB});
        ASSERT_EQ(tcsetattr(fd_.Get(), TCSANOW, &tio), 0);
    }

    // True when nothing arrives for `wait`.
    bool Silent(milliseconds wait) {
        pollfd ready{fd_.Get(), POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(wait.count())) == 0;
    }

    Clock::time_point SentAt() const { return sentAt_; }
    void Close() { fd_.Reset(); }

private:
    tools::UniqueFd fd_;
    Clock::time_point sentAt_;
};

LineServer::Options Paced() {
    LineServer::Options options;
    options.pace = true;
    return options;
}

TEST(LineServerTest, PacedAnswersTakeTheirTimeOnTheWire) {
    SimServer server(1, {}, Paced());
    Client client(server.Port());
    ASSERT_TRUE(client.Valid());
    const LineTiming timing = TimingOf(LineParameters{});
    // The longest read answer: a quarter of a second on the wire.
    const Frame request = Read(256, 125);
    const std::size_t answerSize = 5 + 2 * 125;
    client.Send(request);
    std::vector<Clock::time_point> arrivals;
    ASSERT_EQ(client.Receive(answerSize, &arrivals).size(), answerSize);
    // Lower bounds only, each from the moment the request began to leave: a
    // busy machine can make a byte later, never earlier. A wire carries the
    // request, keeps the silent interval and the turnaround, then carries
    // the answer one character at a time.
    const nanoseconds answerStart = timing.Frame(request.size()) + timing.silence + milliseconds(5);
    for (std::size_t i = 0; i < answerSize; ++i) {
        ASSERT_GE(arrivals[i] - client.SentAt(), answerStart + timing.Frame(i + 1)) << "byte " << i;
    }
    // Bytes come in pieces as they would off a wire, not as one burst at the
    // end; only a reader kept from running for most of the answer's time on
    // the wire could see them all at once.
    EXPECT_GE(arrivals.back() - arrivals.front(), timing.Frame(answerSize / 4));
}

TEST(LineServerTest, PacedEchoComesBeforeTheAnswer) {
    SimServer server(1, ParseScenario("steps:\n  - cycle: 1\n    fault: echo\n", "s"), Paced());
    Client client(server.Port());
    ASSERT_TRUE(client.Valid());
    const Frame request = Read(256, 1);
    Frame expected = request;
    const Frame answer = kt9::testing::ReadAnswer(1, {235});
    expected.insert(expected.end(), answer.begin(), answer.end());
    client.Send(request);
    EXPECT_EQ(client.Receive(expected.size()), expected);
}

TEST(LineServerTest, TrickledAnswersComeAByteAtATime) {
    constexpr milliseconds kByteInterval(50);
    SimServer server(
        1, ParseScenario("steps:\n  - cycle: 1\n    fault: trickle\n    delay_ms: 50\n", "s"));
    Client client(server.Port());
    ASSERT_TRUE(client.Valid());
    client.Send(Read(256, 1));
    std::vector<Clock::time_point> arrivals;
    EXPECT_EQ(client.Receive(7, &arrivals), kt9::testing::ReadAnswer(1, {235}));
    ASSERT_EQ(arrivals.size(), 7U);
    // Byte i leaves i intervals after the first; a late reader sees it later,
    // never earlier.
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - client.SentAt(), kByteInterval * static_cast<int>(i))
            << "byte " << i;
    }
    // Not all at once: only a reader kept from running for half the trickle
    // could see that.
    EXPECT_GE(arrivals.back() - arrivals.front(), kByteInterval * 3);
}

// Paced on a pty, the unit only hears frames sent at its own baud rate and
// stop bits, as a unit on a wire hears anything else as noise.
class MatchedLineTest : public ::testing::Test {
protected:
    LineServer::Options Matched(int baud, int stopBits) {
        LineServer::Options options = Paced();
        options.line.baud = baud;
        options.line.stopBits = stopBits;
        options.matchLineSettings = true;
        options.trace = &trace_.Trace();
        options.log = [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        };
        return options;
    }
    std::vector<std::string> Log() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

    // A frame's line is in once the unit has judged it.
    kt9::testing::TraceFile trace_;

private:
    std::mutex mutex_;
    std::vector<std::string> log_;
};

// Long enough for a paced answer at 9600 baud (about 25 ms) to come.
constexpr milliseconds kNoAnswer(300);

TEST_F(MatchedLineTest, AnswersOnlyAtItsOwnBaudRateAndStopBits) {
    struct Case {
        speed_t speed;
        bool twoStopBits;
        bool answered;
    };
    const Case cases[] = {
        {B9600, false, false},  {B19200, false, true}, {B19200, true, false},
        {B38400, false, false}, {B19200, false, true},
    };
    SimServer server({UnitSpec{3, {}}, UnitSpec{7, {}}}, Matched(19200, 1));
    Client client(server.Port());
    ASSERT_TRUE(client.Valid());
    std::size_t traced = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "speed " << c.speed << ", two stop bits " << c.twoStopBits);
        client.Set(c.speed, c.twoStopBits);
        for (const std::uint8_t slave : {3, 7}) {
            client.Send(Read(256, 1, slave));
            if (c.answered) {
                EXPECT_EQ(client.Receive(7), kt9::testing::ReadAnswer(slave, {235}));
                traced += 2;
            } else {
                // Judged at these settings before the next case changes them.
                ASSERT_TRUE(trace_.WaitForLines(++traced));
                EXPECT_TRUE(client.Silent(kNoAnswer));
            }
        }
    }
    EXPECT_EQ(server.Unit(3).Cycle(), 2) << "unheard frames start no cycle";
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1U) << "said once";
    EXPECT_NE(log[0].find("own 19200 baud, 1 stop bit (the host's side of the pty is at 9600 "
                          "baud, 1 stop bit)"),
              std::string::npos)
        << log[0];
}

TEST_F(MatchedLineTest, AHostThatSetsNothingIsHeard) {
    // The pty starts at the unit's settings.
    SimServer server(1, {}, Matched(9600, 2));
    Client client(server.Port());
    ASSERT_TRUE(client.Valid());
    client.Send(Read(256, 1));
    EXPECT_EQ(client.Receive(7), kt9::testing::ReadAnswer(1, {235}));
    client.Set(B9600, false);
    client.Send(Read(256, 1));
    ASSERT_TRUE(trace_.WaitForLines(3));
    EXPECT_TRUE(client.Silent(kNoAnswer));
    EXPECT_EQ(Log().size(), 1U);
}

// CPU time of this whole process, the served line's thread included.
nanoseconds ProcessCpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

TEST(LineServerTest, WaitsQuietlyForAHungUpLineToComeBack) {
    SimServer server;
    const Frame answer = kt9::testing::ReadAnswer(1, {235});
    {
        Client client(server.Port());
        ASSERT_TRUE(client.Valid());
        client.Send(Read(256, 1));
        ASSERT_EQ(client.Receive(answer.size()), answer);
    }
    // The client closed the pty: the line is hung up.
    const nanoseconds before = ProcessCpu();
    std::this_thread::sleep_for(milliseconds(1000));
    const nanoseconds used = ProcessCpu() - before;
    EXPECT_LT(used, milliseconds(50)) << "a busy wait uses the whole second";
    Client again(server.Port());
    ASSERT_TRUE(again.Valid());
    again.Send(Read(256, 1));
    EXPECT_EQ(again.Receive(answer.size()), answer);
}

class TracedServerTest : public ::testing::Test {
protected:
    kt9::testing::TraceFile trace_;
};

std::string Hex(const Frame& frame) {
    std::string text;
    for (const std::uint8_t byte : frame) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += ' ';
        text += kDigits[byte >> 4U];
        text += kDigits[byte & 0x0FU];
    }
    return text;
}

TEST_F(TracedServerTest, TracesRequestsWithVerdictsAndAnswers) {
    Frame broken = Read(256, 1);
    broken.back() ^= 0xFFU;
    const Frame otherSlave = Read(256, 1, 2);
    const Frame request = Read(257, 1);
    const Frame answer = kt9::testing::ReadAnswer(1, {236});
    {
        LineServer::Options options;
        options.trace = &trace_.Trace();
        SimServer server(1, {}, options);
        Client client(server.Port());
        ASSERT_TRUE(client.Valid());
        // Frames on a bus are apart by at least the silent interval, which
        // ends a broken frame: each goes once the one before is judged.
        std::size_t traced = 0;
        for (const Frame& ignored : {broken, otherSlave}) {
            client.Send(ignored);
            ASSERT_TRUE(trace_.WaitForLines(++traced));
        }
        client.Send(request);
        ASSERT_EQ(client.Receive(answer.size()), answer);
    }
    const std::vector<std::string> expected{
        "<" + Hex(broken) + "  crc",
        "<" + Hex(otherSlave) + "  wrong_slave",
        "<" + Hex(request) + "  ok",
        ">" + Hex(answer),
    };
    EXPECT_EQ(trace_.Lines(), expected);
}

TEST_F(TracedServerTest, TracesFramesAtOtherLineSettingsAsUnheard) {
    const Frame request = Read(256, 1);
    const Frame answer = kt9::testing::ReadAnswer(1, {235});
    {
        LineServer::Options options = Paced();
        options.trace = &trace_.Trace();
        options.matchLineSettings = true;
        SimServer server(1, {}, options);
        Client client(server.Port());
        ASSERT_TRUE(client.Valid());
        client.Set(B115200, false);
        client.Send(request);
        // Judged at these settings before they change back.
        ASSERT_TRUE(trace_.WaitForLines(1));
        EXPECT_TRUE(client.Silent(kNoAnswer));
        client.Set(B9600, false);
        client.Send(request);
        ASSERT_EQ(client.Receive(answer.size()), answer);
    }
    const std::vector<std::string> expected{
        "<" + Hex(request) + "  line_setting",
        "<" + Hex(request) + "  ok",
        ">" + Hex(answer),
    };
    EXPECT_EQ(trace_.Lines(), expected);
}

}  // namespace
}  // namespace kt9::sim
