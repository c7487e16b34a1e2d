/*
 * Checks how the bytes received so far are judged as a Modbus RTU answer to a given request:
 * incomplete, a good answer, or a fault with its kind and text. A table pairs requests with whole,
 * partial and spoiled frames. The second test starts from the bytes of a request, reads its
 * registers out of them, and derives the size of the answer to wait for.
 */
#include "tools/host/line/RtuAnswer.h"

#include "tests/support/RtuFrames.h"

#include <gtest/gtest.h>

namespace kt9::host {
namespace {

using kt9::testing::ExceptionAnswer;
using kt9::testing::Frame;
using kt9::testing::ReadAnswer;
using kt9::testing::WithCrc;
using kt9::testing::WriteSingleEcho;
using State = AnswerVerdict::State;

// Slave, function, first register and count. The answer to this read has 9 bytes: slave, function
// and byte count, 2 registers of 2 bytes, and 2 bytes of CRC.
const RequestInfo kRead{1, 3, 1280, 2};
const RequestInfo kWrite{1, 6, 768, 1};

// An exclusive or with a value other than 0 changes the last CRC byte for certain, while the
// length and the header stay as they were.
Frame Spoiled(Frame frame) {
    frame.back() ^= 0x5AU;
    return frame;
}

struct VerdictCase {
    const char* name;
    RequestInfo request;
    Frame bytes;
    State state;
    // The length of the whole frame as far as it can be told, not the number of bytes received:
    // {1, 0x83, 4} gives 5 while 3 bytes are there.
    std::size_t size;
    // Compared only when the state is a fault, as is the text below; in the other rows both are
    // fillers.
    LineFault fault;
    const char* what;
};

TEST(RtuAnswerTest, JudgesFramesOnceTheirHeaderTellsTheirEnd) {
    // The frame's own header sets its size: three registers in answer to a read of two give 3 + 6
    // + 2 = 11 bytes, and an exception, marked by 0x80 added to the function, has 5. An answer
    // from the wrong slave is still awaited to its end. Function 0x2B gives no known end, so it is
    // a fault after two bytes.
    const VerdictCase cases[] = {
        {"Nothing", kRead, {}, State::Incomplete, 9, LineFault::Timeout, ""},
        {"HeaderOnly", kRead, {1, 3}, State::Incomplete, 9, LineFault::Timeout, ""},
        {"PartOfRead", kRead, {1, 3, 4, 0}, State::Incomplete, 9, LineFault::Timeout, ""},
        {"Read", kRead, ReadAnswer(1, {7, 8}), State::Answer, 9, LineFault::Timeout, ""},
        {"WriteEcho", kWrite, WriteSingleEcho(1, 768, 250), State::Answer, 8, LineFault::Timeout,
         ""},
        {"ExceptionWaitsForItsFiveBytes",
         kRead,
         {1, 0x83, 4},
         State::Incomplete,
         5,
         LineFault::Timeout,
         ""},
        {"Exception", kRead, ExceptionAnswer(1, 3, 4), State::Fault, 5, LineFault::Exception,
         "exception answer, code 4"},
        {"ExceptionBadCrc", kRead, Spoiled(ExceptionAnswer(1, 3, 4)), State::Fault, 5,
         LineFault::Crc, "bad CRC"},
        {"BadCrc", kRead, Spoiled(ReadAnswer(1, {7, 8})), State::Fault, 9, LineFault::Crc,
         "bad CRC"},
        {"WrongSlaveReadToItsEnd",
         kRead,
         {2, 3, 4, 0},
         State::Incomplete,
         9,
         LineFault::Timeout,
         ""},
        {"WrongSlave", kRead, ReadAnswer(2, {7, 8}), State::Fault, 9, LineFault::WrongSlave,
         "answer from slave 2, expected 1"},
        {"OtherCount", kRead, ReadAnswer(1, {7, 8, 9}), State::Fault, 11, LineFault::BadLength,
         "answer with 6 data bytes, expected 4"},
        {"OtherFunction", kRead, WriteSingleEcho(1, 1280, 1), State::Fault, 8,
         LineFault::WrongFunction, "answer with function 6, expected 3"},
        {"UnknownFunction",
         kRead,
         {1, 0x2B},
         State::Fault,
         2,
         LineFault::WrongFunction,
         "answer with function 43, expected 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerVerdict verdict = CheckAnswer(c.request, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(verdict.size, c.size);
        if (c.state == State::Fault) {
            EXPECT_EQ(verdict.fault, c.fault);
            EXPECT_EQ(verdict.what, c.what);
        }
    }
}

TEST(RtuAnswerTest, DescribesTheRequestsTheDeviceSends) {
    // Registers and counts come high byte first: 0x0500 is 1280 and 0x004B is 75. The answer then
    // takes 3 + 2 * 75 + 2 = 155 bytes.
    const auto read = DescribeRequest(WithCrc({1, 3, 0x05, 0x00, 0x00, 0x4B}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, 1280);
    EXPECT_EQ(read->count, 75);
    EXPECT_EQ(AnswerSize(*read), 155U);
    // In a single write the last two bytes are the value, 0x00FA or 250, and not a count, so the
    // count has to be 1. The answer repeats the request, hence 8 bytes.
    const auto single = DescribeRequest(WithCrc({1, 6, 0x03, 0x00, 0x00, 0xFA}));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->count, 1);
    EXPECT_EQ(AnswerSize(*single), 8U);
    // First register 0x0302 or 770, 2 registers, 4 data bytes, then the values 520 and 60.
    const auto multiple =
        DescribeRequest(WithCrc({1, 0x10, 0x03, 0x02, 0x00, 0x02, 4, 0x02, 0x08, 0x00, 0x3C}));
    ASSERT_TRUE(multiple);
    EXPECT_EQ(multiple->first, 770);
    EXPECT_EQ(multiple->count, 2);
    // A correct CRC is not enough: function 4 is not described, and neither is a request cut off
    // after two bytes.
    EXPECT_FALSE(DescribeRequest(WithCrc({1, 4, 0, 0, 0, 1})));
    EXPECT_FALSE(DescribeRequest({1, 3}));
}

}  // namespace
}  // namespace kt9::host
