/*
 * Checks how requests are framed for Modbus RTU and how received bytes become answers. Requests
 * are read from the controller's sentFrames, and Feed passes raw bytes to process in the host's
 * place. An answer counts only while a request is outstanding, so a test has to send one first. A
 * valid block is stored in the working copy and triggers the next request, while a bad answer or a
 * time-out ends the exchange with one line error and no data taken.
 */
#include "record/RecordAccess.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

// Counts up from first and wraps at 16 bits: Words(21, 0x0A00) ends with 0x0A14.
std::vector<std::uint16_t> Words(std::size_t count, std::uint16_t first) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = static_cast<std::uint16_t>(first + i);
    }
    return words;
}

// Takes the frame by value, so callers can pass temporaries and keep their own frame whatever
// happens to the buffer.
int Feed(TestDevice& device, Frame frame) {
    return device.process(frame.data(), static_cast<unsigned>(frame.size()));
}

bool IsZero(const KT9_RS_Data_t& record) {
    const std::array<std::uint8_t, kRecordSize> zero{};
    return std::memcmp(RecordBytes(record), zero.data(), zero.size()) == 0;
}

// No payload taken: neither the record nor the cycle's working copy holds a word.
bool RecordIsZero(const TestDevice& device) {
    return IsZero(device.data_) && IsZero(device.cycleData_);
}

TEST(RtuFraming, ReadRequestCarriesSlaveFunctionAddressCountAndCrc) {
    AttachedDevice attached;
    // Differs from the slave number 1 seen in the other tests, so a fixed number in the frame
    // would fail.
    attached.device.slave_ = 0x11;
    attached.device.RefreshStatus();
    ASSERT_EQ(attached.controller->sentFrames.size(), 1U);
    // 0x0100 is register 256 and 0x0015 is 21 registers, the first block of the cycle, both with
    // the high byte first.
    EXPECT_EQ(attached.controller->sentFrames[0], WithCrc({0x11, 0x03, 0x01, 0x00, 0x00, 0x15}));
}

TEST(RtuFraming, WriteRequestsAreFramedForFunctions06And16) {
    AttachedDevice attached;
    auto& device = attached.device;
    const auto& sent = attached.controller->sentFrames;

    EXPECT_GT(device.modbus_write_register(0x0301, 0xABCD), 0);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0], WithCrc({0x01, 0x06, 0x03, 0x01, 0xAB, 0xCD}));

    const unsigned short values[] = {0x0102, 0xFFFE};
    // The first write has not been answered, so this also shows that an outstanding request does
    // not hold back a new one.
    EXPECT_GT(device.modbus_write_registers(0x0300, 2, values), 0);
    ASSERT_EQ(sent.size(), 2U);
    // 0x10 is function 16, 0x0002 the register count and 0x04 the number of data bytes, two for
    // each register.
    EXPECT_EQ(sent[1], WithCrc({0x01, 0x10, 0x03, 0x00, 0x00, 0x02, 0x04, 0x01, 0x02, 0xFF, 0xFE}));
}

TEST(RtuFraming, RequestsOutsideModbusLimitsAreRefusedUnsent) {
    AttachedDevice attached;
    auto& device = attached.device;
    const unsigned short values[124] = {};
    // The cases step just outside the limits: 1 to 125 registers for a read, 1 to 123 for a write,
    // and 0 to 0xFFFF for addresses and values.
    const std::function<int()> requests[] = {
        [&] { return device.modbus_read_registers(256, 0); },
        [&] { return device.modbus_read_registers(256, 126); },
        [&] { return device.modbus_read_registers(-1, 1); },
        [&] { return device.modbus_read_registers(0x10000, 1); },
        [&] { return device.modbus_write_register(0x10000, 1); },
        [&] { return device.modbus_write_register(1, 0x10000); },
        [&] { return device.modbus_write_register(1, -1); },
        [&] { return device.modbus_write_registers(1, 0, values); },
        [&] { return device.modbus_write_registers(1, 124, values); },
        [&] { return device.modbus_write_registers(1, 1, nullptr); },
    };
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i](), -1);
    }
    EXPECT_TRUE(attached.controller->sentFrames.empty());
    // The largest permitted read still goes out, so the refusals above are due to the limits and
    // not to a device that sends nothing.
    EXPECT_GT(device.modbus_read_registers(256, 125), 0);
}

TEST(RtuFraming, AnswerSplitAcrossCallsIsHandledOnceComplete) {
    AttachedDevice attached;
    auto& device = attached.device;
    device.RefreshStatus();
    const Frame answer = ReadAnswer(1, Words(21, 0x0A00));
    // The answer has 3 header bytes, 42 data bytes and 2 CRC bytes, 47 in all. The pieces cut the
    // header byte by byte, then stop inside the data after 13 bytes, and the last one brings the
    // remaining 34.
    const std::size_t pieces[] = {1, 1, 1, 10, answer.size() - 13};

    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        // Checked before each piece, so the state after every incomplete part is covered.
        EXPECT_TRUE(RecordIsZero(device)) << "block copied after " << at << " bytes";
        EXPECT_EQ(attached.controller->sentFrames.size(), 1U);
        Frame part(answer.begin() + static_cast<std::ptrdiff_t>(at),
                   answer.begin() + static_cast<std::ptrdiff_t>(at + piece));
        Feed(device, part);
        at += piece;
    }
    // The block waits in the cycle's working copy until the round completes.
    EXPECT_TRUE(IsZero(device.data_));
    EXPECT_EQ(WordAt(device.cycleData_, 4), 0x0A00);
    // 21 words from byte 4 on put the last one at byte 44, and 0x0A00 + 20 is 0x0A14.
    EXPECT_EQ(WordAt(device.cycleData_, 44), 0x0A14);
    ASSERT_EQ(attached.controller->sentFrames.size(), 2U);
    EXPECT_EQ(device.pollStep_, 12);
    EXPECT_TRUE(attached.controller->lineErrors.empty());
}

struct BadAnswer {
    const char* what;
    std::function<Frame()> frame;  // empty: the host reports a time-out instead
};

void PrintTo(const BadAnswer& c, std::ostream* os) {
    *os << c.what;
}

Frame WithCorruptCrc() {
    Frame frame = ReadAnswer(1, Words(21, 1));
    // One flipped bit in the last CRC byte leaves the payload itself valid, so the checksum alone
    // must reject the frame.
    frame.back() ^= 0x01U;
    return frame;
}

class RtuBadAnswer : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(RtuBadAnswer, EndsExchangeThroughOnErrorWithoutPayload) {
    AttachedDevice attached;
    auto& device = attached.device;
    device.RefreshStatus();

    ::testing::internal::CaptureStdout();
    // An empty std::function converts to false, which is how the nullptr case selects the
    // time-out.
    if (GetParam().frame) {
        EXPECT_EQ(Feed(device, GetParam().frame()), 0);
    } else {
        device.on_timeout();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "SPModbus get error\n");
    EXPECT_EQ(attached.controller->lineErrors.size(), 1U);
    EXPECT_TRUE(RecordIsZero(device));
    EXPECT_EQ(attached.controller->sentFrames.size(), 1U);
    // The step stays on the failed block and no second request is sent, so the device does not
    // retry by itself.
    EXPECT_EQ(device.pollStep_, 11);
    EXPECT_FALSE(device.IsProcessing());

    // The exchange is over: a late valid answer is dropped as stray bytes.
    Feed(device, ReadAnswer(1, Words(21, 1)));
    // The late bytes would fit the first block and the step is still 11, so only the closed
    // exchange keeps them out.
    EXPECT_TRUE(RecordIsZero(device));
    EXPECT_EQ(attached.controller->sentFrames.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuBadAnswer,
    ::testing::Values(BadAnswer{"bad CRC", WithCorruptCrc},
                      BadAnswer{"wrong slave", [] { return ReadAnswer(2, Words(21, 1)); }},
                      BadAnswer{"wrong function",
                                [] { return WriteSingleEcho(1, 0x0100, 0x0015); }},
                      BadAnswer{"wrong byte count", [] { return ReadAnswer(1, Words(20, 1)); }},
                      BadAnswer{"exception answer", [] { return ExceptionAnswer(1, 0x03, 0x02); }},
                      BadAnswer{"time-out", nullptr}),
    [](const ::testing::TestParamInfo<BadAnswer>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            // GoogleTest does not accept spaces or dashes in parameter names, so "time-out"
            // becomes "time_out".
            c = (c == ' ' || c == '-') ? '_' : c;
        }
        return name;
    });

TEST(RtuFraming, BytesWithNothingAskedAreDropped) {
    AttachedDevice attached;
    auto& device = attached.device;
    // Looks like waiting for the first block, yet no request was sent. The outstanding request,
    // not the step, decides whether bytes are accepted.
    device.pollStep_ = 11;

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Feed(device, ReadAnswer(1, Words(21, 1))), 0);
    device.on_timeout();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(RecordIsZero(device));
    EXPECT_TRUE(attached.controller->calls.empty());
}

TEST(RtuFraming, WriteEchoesArePlacedInReplyRegisters) {
    AttachedDevice attached;
    auto& device = attached.device;
    device.pollStep_ = 310;  // the device ignores the echo, so replyRegs_ shows what arrived

    device.modbus_write_register(0x0301, 0x00FA);
    Feed(device, WriteSingleEcho(1, 0x0301, 0x00FA));
    // For function 06 the first reply register receives the written value, which tag 206 compares.
    EXPECT_EQ(device.replyRegs_[0], 0x00FA);

    const unsigned short values[] = {1, 2, 3};
    device.modbus_write_registers(0x0300, 3, values);
    Feed(device, WriteMultipleEcho(1, 0x0300, 3));
    // For function 16 the registers receive function code and count, the pair that tag 210
    // compares.
    EXPECT_EQ(device.replyRegs_[0], 16);
    EXPECT_EQ(device.replyRegs_[1], 3);

    EXPECT_TRUE(attached.controller->lineErrors.empty());
    EXPECT_FALSE(device.IsProcessing());
}

}  // namespace
}  // namespace kt9::testing
