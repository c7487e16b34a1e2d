/*
 * Drives DeviceIoControl with each group of request codes and checks its result, the output
 * buffer, the device's write state and what reached the controller. Codes 206 and 210 write
 * registers, 310 and 320 check a JSON body before passing it on, 801 and 803 hand out the snapshot
 * as text or as an address, and other codes fall back to the framework. Most tests preset
 * recognisable values in the state and buffers, so that an unwanted change shows. The recording
 * controller stands in for both the serial line and the framework.
 */
#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kt9::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the words in the machine's own byte order, which is how a host passes them: on a
// little-endian machine 0x0014 becomes the bytes 14 00.
Bytes Words(const std::vector<std::uint16_t>& words) {
    Bytes bytes(2 * words.size());
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The bytes carry no terminating zero, so the request has to go by the length it is given.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A device whose write state is set to values no request would choose, so
// that any change shows.
struct RequestDevice : AttachedDevice {
    RequestDevice() {
        device.pollStep_ = 77;
        device.ctrlResult_ = 3;
        device.ctrlExpect_ = 99;
        // The device's own results here are 0 and -1, so a 7 can only have come from the
        // framework.
        controller->ioControlResult = 7;
    }
    // Holds for requests refused before they take effect. It does not look at ioControls; a test
    // that cares whether the framework was asked checks that itself.
    void ExpectUntouched() const {
        EXPECT_EQ(device.pollStep_, 77);
        EXPECT_EQ(device.ctrlResult_, 3);
        EXPECT_EQ(device.ctrlExpect_, 99);
        EXPECT_EQ(controller->openPorts, 0);
        EXPECT_TRUE(controller->sentFrames.empty());
    }
};

// One write request and its outcome. When values is empty the request must be refused without a
// trace, and address is not looked at.
struct WriteCase {
    // Becomes part of the test's full name, so it must be unique in its table and made of letters,
    // digits and underscores.
    const char* name;
    int code;
    Bytes in;
    // Since -2 is taken as a marker, a case that wants a negative length has to use another
    // number, such as -1 or -4.
    int inLen;             // -2: the input's own size
    std::size_t inOffset;  // where the input starts in the caller's buffer
    int expectedResult;
    std::uint16_t address;
    std::vector<std::uint16_t> values;  // written values; empty: nothing written
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriteCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRequest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRequest, WritesWhatTheInputSaysOrNothing) {
    const WriteCase& c = GetParam();
    RequestDevice d;
    // The filler moves the input away from the buffer's aligned start: with an offset of 1 or 3
    // the words lie at odd addresses. It also shows up as 0xEEEE if the device reads from the
    // wrong place.
    Bytes buffer(c.inOffset, 0xEE);
    buffer.insert(buffer.end(), c.in.begin(), c.in.end());
    const void* in = c.in.empty() ? nullptr : buffer.data() + c.inOffset;
    const int inLen = c.inLen == -2 ? static_cast<int>(c.in.size()) : c.inLen;
    int outSize = -5;
    ASSERT_EQ(d.device.DeviceIoControl(c.code, in, inLen, nullptr, 0, outSize), c.expectedResult);
    // Writes return no data, so the caller's outSize keeps its value whether the request is
    // accepted or refused.
    EXPECT_EQ(outSize, -5);
    if (c.values.empty()) {
        d.ExpectUntouched();
        return;
    }
    EXPECT_EQ(d.device.pollStep_, c.code);
    // No echo is played back here, so the outcome stays at -1, which means not yet acknowledged.
    EXPECT_EQ(d.device.ctrlResult_, -1);
    EXPECT_EQ(d.controller->openPorts, 1);
    ASSERT_EQ(d.controller->sentFrames.size(), 1U);
    const auto request = ParseRequest(d.controller->sentFrames.front());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->address, c.address);
    if (c.code == 206) {
        EXPECT_EQ(request->function, 6);
        // A function 6 frame has the value where function 16 has the register count, so
        // ParseRequest returns it as count. The device expects the same field back in the echo: 20
        // for the case "single", but 4, the number of registers, for "multiple_ten_bytes".
        EXPECT_EQ(request->count, c.values.front());
        EXPECT_EQ(d.device.ctrlExpect_, c.values.front());
    } else {
        EXPECT_EQ(request->function, 16);
        EXPECT_EQ(request->count, c.values.size());
        EXPECT_EQ(request->values, c.values);
        EXPECT_EQ(d.device.ctrlExpect_, static_cast<int>(c.values.size()));
    }
    EXPECT_TRUE(d.controller->ioControls.empty());
}

// Consecutive values make a lost or swapped register visible: Sequence(1, 123) gives 1 to 123.
std::vector<std::uint16_t> Sequence(std::uint16_t first, std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(first + i);
    return words;
}

Bytes WithOddByte(Bytes bytes) {
    bytes.push_back(0x55);
    return bytes;
}

// Builds the input of request 210: the first register's address, then the values. Address 768 with
// four values makes 10 bytes.
Bytes AddressAnd(std::uint16_t address, const std::vector<std::uint16_t>& values) {
    std::vector<std::uint16_t> words{address};
    words.insert(words.end(), values.begin(), values.end());
    return Words(words);
}

// Both codes need at least 4 bytes, an address and one value. Request 206 ignores what follows its
// value, and 210 takes as many whole words as the length holds: 11 bytes still give four values.
// The upper limit is 123 values, the most one Modbus write of multiple registers may carry, so 124
// are refused and not cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRequest,
    ::testing::Values(
        WriteCase{"single", 206, Words({0x0101, 0x0014}), -2, 0, 0, 0x0101, {20}},
        WriteCase{"single_extra_words", 206, Words({768, 0xFFFF, 9, 9}), -2, 0, 0, 768, {0xFFFF}},
        WriteCase{"single_unaligned", 206, Words({770, 500}), -2, 1, 0, 770, {500}},
        WriteCase{"single_three_bytes", 206, Words({0x0101, 0x0014}), 3, 0, -1, 0, {}},
        WriteCase{"single_null", 206, {}, 4, 0, -1, 0, {}},
        WriteCase{"single_negative_length", 206, Words({0x0101, 0x0014}), -1, 0, -1, 0, {}},
        WriteCase{
            "multiple_ten_bytes", 210, AddressAnd(768, {1, 2, 3, 4}), -2, 0, 0, 768, {1, 2, 3, 4}},
        WriteCase{"multiple_odd_byte_ignored",
                  210,
                  WithOddByte(AddressAnd(768, {1, 2, 3, 4})),
                  -2,
                  0,
                  0,
                  768,
                  {1, 2, 3, 4}},
        WriteCase{"multiple_one_value", 210, Words({1024, 21}), -2, 0, 0, 1024, {21}},
        WriteCase{"multiple_unaligned", 210, AddressAnd(768, {5, 6}), -2, 3, 0, 768, {5, 6}},
        WriteCase{"multiple_most_values", 210, AddressAnd(256, Sequence(1, 123)), -2, 0, 0, 256,
                  Sequence(1, 123)},
        WriteCase{
            "multiple_too_many_values", 210, AddressAnd(256, Sequence(1, 124)), -2, 0, -1, 0, {}},
        WriteCase{"multiple_no_value", 210, Words({768}), -2, 0, -1, 0, {}},
        WriteCase{"multiple_three_bytes", 210, Words({768, 1}), 3, 0, -1, 0, {}},
        WriteCase{"multiple_null", 210, {}, 10, 0, -1, 0, {}},
        WriteCase{"multiple_negative_length", 210, Words({768, 1}), -4, 0, -1, 0, {}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(WriteRequestOutcome, EchoSettlesTheResultThatTheFallbackHandsOut) {
    RequestDevice d;
    // The echo is processed inside the send, on the same thread and before DeviceIoControl
    // returns. The device therefore has to set what it expects before it sends, and must accept an
    // answer while still sending.
    d.controller->onSend = [](SMDSPDevice& target, const Frame& request) {
        auto parsed = ParseRequest(request);
        Frame echo = WriteSingleEcho(1, parsed->address, parsed->count);
        target.process(echo.data(), static_cast<unsigned>(echo.size()));
    };
    int outSize = 0;
    const Bytes in = Words({0x0101, 0x0014});
    ASSERT_EQ(d.device.DeviceIoControl(206, in.data(), 4, nullptr, 0, outSize), 0);
    EXPECT_EQ(d.device.ctrlResult_, 1);

    std::int32_t result = 0;
    // 5000 is not a code the device handles itself, so the call stores the write's outcome in the
    // buffer and returns the framework's 7.
    EXPECT_EQ(d.device.DeviceIoControl(5000, nullptr, 0, &result, 4, outSize), 7);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(outSize, 4);
}

// Calls `onOpenPort` when the device opens its port, which a write does
// after retagging the exchange and before sending.
class PortHookController : public RecordingController {
public:
    // The hook runs before the port counts as open, and an empty hook is skipped, so the
    // controller can be used before a test sets one.
    bool OpenPort(SMDSPDevice& device) override {
        if (onOpenPort) {
            onOpenPort();
        }
        return RecordingController::OpenPort(device);
    }
    std::function<void()> onOpenPort;
};

TEST(WriteRequestOutcome, ReadAnswerArrivingWhileAWriteIsSentIsNoEcho) {
    auto controller = std::make_shared<PortHookController>();
    TestDevice device;
    device.Init(controller, 12, Json::Value());
    device.RefreshStatus();  // the first block's read is in flight
    // A previous write of the same value: a read answer taken for this
    // write's echo would report it done before it was even sent.
    constexpr std::uint16_t kValue = 20;
    // The expected value already equals the first register of the answer below, so a check of the
    // value alone would take that answer for the echo.
    device.ctrlExpect_ = kValue;
    std::vector<std::uint16_t> registers(21, 0);
    registers[0] = kValue;
    Frame answer = ReadAnswer(1, registers);

    // Declared outside the hook because the thread may outlive it: the answer may have to wait
    // until the write has left the device.
    std::thread reader;
    std::atomic<bool> answered{false};
    controller->onOpenPort = [&] {
        // Relies on the port being opened once per write. Assigning to a thread that is still
        // joinable ends the program.
        reader = std::thread([&] {
            device.process(answer.data(), static_cast<unsigned>(answer.size()));
            answered = true;
        });
        // Give the answer every chance to slip in before the write is sent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        // The deadline is needed: if process() has to wait for the write to finish, answered
        // cannot become true while this hook holds the write up, and an unbounded wait would never
        // end.
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    int outSize = 0;
    const Bytes in = Words({0x0101, kValue});
    ASSERT_EQ(device.DeviceIoControl(206, in.data(), 4, nullptr, 0, outSize), 0);
    // Joined before the checks, so that the answer has been dealt with and nothing else touches
    // the device or the controller.
    reader.join();
    // The read answer fails the write's exchange (wrong function); the write
    // stays unacknowledged instead of being reported as echoed.
    EXPECT_EQ(device.ctrlResult_, -1);
    EXPECT_EQ(controller->lineErrors.size(), 1U);
}

// One query request. The mode goes into b_mode_ because request 320 checks its body in some modes
// only.
struct QueryCase {
    const char* name;
    int code;
    int mode;
    std::string body;
    bool nullInput;
    int expectedResult;  // 7: handed to the framework
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryRequest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryRequest, ChecksTheBodyBeforeTheFrameworkSeesIt) {
    const QueryCase& c = GetParam();
    RequestDevice d;
    d.device.b_mode_ = c.mode;
    const Bytes in = Text(c.body);
    std::vector<char> out(16, 'x');
    int outSize = -5;
    static const std::uint8_t kNothing = 0;  // an empty body still has an address
    // An empty vector may return a null pointer. Pointing at a real byte keeps the case of an
    // empty body apart from that of no input at all. A null input still comes with the body's
    // length, so it is the pointer that gets it refused.
    const void* input = c.nullInput ? nullptr : in.empty() ? &kNothing : in.data();
    ASSERT_EQ(d.device.DeviceIoControl(c.code, input, static_cast<int>(in.size()), out.data(),
                                       static_cast<int>(out.size()), outSize),
              c.expectedResult);
    EXPECT_EQ(outSize, -5);
    EXPECT_EQ(out, std::vector<char>(16, 'x'));
    // A missing input is refused before anything changes, unlike a bad body, which is refused
    // after the state is set and the port opened.
    if (c.nullInput) {
        d.ExpectUntouched();
        return;
    }
    // The request counts as made even when its body is refused.
    EXPECT_EQ(d.device.pollStep_, c.code);
    EXPECT_EQ(d.device.ctrlResult_, -1);
    EXPECT_EQ(d.controller->openPorts, 1);
    if (c.expectedResult == 7) {
        ASSERT_EQ(d.controller->ioControls.size(), 1U);
        EXPECT_EQ(d.controller->ioControls[0].code, c.code);
        // The framework receives the caller's bytes as they came, comments included, not a text
        // rewritten from the parsed JSON.
        EXPECT_EQ(d.controller->ioControls[0].in, in);
        EXPECT_EQ(d.controller->ioControls[0].outLen, 16);
    } else {
        EXPECT_TRUE(d.controller->ioControls.empty());
    }
}

// Nesting this deep must end in a plain -1 and not in an exception that leaves DeviceIoControl.
const std::string kDeepNesting(2000, '[');

// A body passes the check if it is a JSON object whose signal_id is absent, a text or a number; an
// array or object as the id is refused. Request 310 is checked in both modes tried, 1 and 5.
// Request 320 is checked in modes 3 and 5, while in mode 1 even text that is not JSON goes
// through, though a null input does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryRequest,
    ::testing::Values(QueryCase{"text_id", 310, 1, R"({"signal_id":"0123"})", false, 7},
                      QueryCase{"number_id_with_comment", 310, 5, "/* asked */ {\"signal_id\": 5}",
                                false, 7},
                      QueryCase{"no_id", 310, 1, "{}", false, 7},
                      QueryCase{"not_json", 310, 1, "signal", false, -1},
                      QueryCase{"empty", 310, 1, "", false, -1},
                      QueryCase{"array_body", 310, 1, "[1,2]", false, -1},
                      QueryCase{"text_body", 310, 1, "\"signal_id\"", false, -1},
                      QueryCase{"array_id", 310, 1, R"({"signal_id":[1]})", false, -1},
                      QueryCase{"object_id", 310, 1, R"({"signal_id":{"a":1}})", false, -1},
                      QueryCase{"too_deep", 310, 1, kDeepNesting, false, -1},
                      QueryCase{"null_input", 310, 1, "{}", true, -1},
                      QueryCase{"mode1_not_json_passes", 320, 1, "signal", false, 7},
                      QueryCase{"mode1_too_deep_passes", 320, 1, kDeepNesting, false, 7},
                      QueryCase{"mode1_null_input", 320, 1, "{}", true, -1},
                      QueryCase{"mode5_valid", 320, 5, R"({"signal_id":"0123"})", false, 7},
                      QueryCase{"mode5_not_json", 320, 5, "signal", false, -1},
                      QueryCase{"mode5_too_deep", 320, 5, kDeepNesting, false, -1},
                      QueryCase{"mode5_object_id", 320, 5, R"({"signal_id":{}})", false, -1},
                      QueryCase{"mode3_not_json", 320, 3, "signal", false, -1}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(QueryRequestLength, OnlyTheGivenBytesAreRead) {
    RequestDevice d;
    const std::string body = R"({"signal_id":"1"}{{{)";
    int outSize = 0;
    // The first 17 bytes are the complete object, and the stray braces behind it would spoil the
    // parse if they were read. Ten bytes end inside the key, which is no valid JSON.
    EXPECT_EQ(d.device.DeviceIoControl(310, body.data(), 17, nullptr, 0, outSize), 7);
    EXPECT_EQ(d.device.DeviceIoControl(310, body.data(), 10, nullptr, 0, outSize), -1);
    EXPECT_EQ(d.device.DeviceIoControl(310, body.data(), -1, nullptr, 0, outSize), -1);
}

TEST(SnapshotTextRequest, NeverBuiltSnapshotIsNull) {
    RequestDevice d;
    std::vector<char> out(8, 'x');
    int outSize = 0;
    ASSERT_EQ(d.device.DeviceIoControl(801, nullptr, 0, out.data(), 8, outSize), 0);
    // Five bytes are the word and the line break; no terminating zero is counted.
    EXPECT_EQ(outSize, 5);
    EXPECT_EQ(std::string(out.data(), 5), "null\n");
}

// One request for the snapshot with a buffer sized relative to what is needed, so the same deltas
// fit a text of any length and a pointer of either width.
struct OutputCase {
    const char* name;
    int code;
    int capacityDelta;  // outLen = needed size + delta
    bool nullOut;
    int expectedResult;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputRequest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputRequest, CopiesOnlyIntoABufferThatHoldsIt) {
    const OutputCase& c = GetParam();
    FakeClock clock(kLastMinuteOf2024);
    RequestDevice d;
    KT9_RS_Data_t record{};
    ASSERT_TRUE(d.device.LoadFromCache(RecordBytes(record), sizeof record));
    // Fetched beforehand as the reference. The clock stands still, so the request under test must
    // give the same text.
    const std::string text = SnapshotText(d.device);
    ASSERT_FALSE(text.empty());
    const std::size_t needed = c.code == 801 ? text.size() : sizeof(void*);

    // The 8 spare bytes keep the largest outLen, needed plus 8, inside the real buffer and show
    // any byte written too far.
    std::vector<char> out(needed + 8, 'x');
    int outSize = -5;
    // The delta -1000 stands for an outLen of -1, whatever the needed size is.
    const int outLen = c.capacityDelta == -1000 ? -1 : static_cast<int>(needed) + c.capacityDelta;
    ASSERT_EQ(d.device.DeviceIoControl(c.code, nullptr, 0, c.nullOut ? nullptr : out.data(), outLen,
                                       outSize),
              c.expectedResult);
    // The needed size is reported even when the copy is refused, so a host can call again with a
    // large enough buffer.
    EXPECT_EQ(outSize, static_cast<int>(needed));
    if (c.expectedResult != 0) {
        EXPECT_EQ(out, std::vector<char>(needed + 8, 'x'));
    } else if (c.code == 801) {
        EXPECT_EQ(std::string(out.data(), needed), text);
        // No terminating zero is added; a host has to go by outSize.
        EXPECT_EQ(out[needed], 'x');
    } else {
        std::uintptr_t address = 0;
        std::memcpy(&address, out.data(), sizeof address);
        // The address is that of the device's live object, not of a copy, so it is valid only as
        // long as the device exists.
        EXPECT_EQ(address, reinterpret_cast<std::uintptr_t>(&d.device.jsonData_));
    }
    EXPECT_TRUE(d.controller->ioControls.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputRequest,
                         ::testing::Values(OutputCase{"text_exact", 801, 0, false, 0},
                                           OutputCase{"text_roomy", 801, 8, false, 0},
                                           OutputCase{"text_one_short", 801, -1, false, -1},
                                           OutputCase{"text_negative", 801, -1000, false, -1},
                                           OutputCase{"text_null_out", 801, 8, true, -1},
                                           OutputCase{"address_exact", 803, 0, false, 0},
                                           OutputCase{"address_one_short", 803, -1, false, -1},
                                           OutputCase{"address_negative", 803, -1000, false, -1},
                                           OutputCase{"address_null_out", 803, 0, true, -1}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SnapshotAddressRequest, BringsTheSnapshotUpToDateFirst) {
    FakeClock clock(kLastMinuteOf2024);
    RequestDevice d;
    d.device.b_mode_ = 2;  // the round itself leaves the snapshot alone
    KT9_RS_Data_t record{};
    ASSERT_TRUE(d.device.LoadFromCache(RecordBytes(record), sizeof record));
    // Makes sure the round built nothing, so the content checked below can only come from the
    // address request itself.
    ASSERT_TRUE(d.device.jsonData_.isNull());
    std::uintptr_t address = 0;
    int outSize = 0;
    ASSERT_EQ(d.device.DeviceIoControl(803, nullptr, 0, &address, sizeof address, outSize), 0);
    ASSERT_EQ(address, reinterpret_cast<std::uintptr_t>(&d.device.jsonData_));
    // The seconds are written without a leading zero, so a full minute ends in a single 0.
    EXPECT_EQ(d.device.jsonData_["更新时间"], Json::Value("2024-12-31 23:59:0"));
}

// One buffer for a code the device does not handle. An expectedOutSize of 4 means the outcome was
// stored, 0 that there was no room or no buffer.
struct FallbackCase {
    const char* name;
    int outLen;
    bool nullOut;
    int expectedOutSize;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class FallbackRequest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackRequest, StoresTheWriteOutcomeThenAsksTheFramework) {
    const FallbackCase& c = GetParam();
    RequestDevice d;
    d.device.ctrlResult_ = -1;
    std::vector<char> out(8, 'x');
    int outSize = -5;
    const Bytes in = Text("abc");
    // The result is 7 in each case: a buffer too small for the outcome does not keep the request
    // from the framework.
    ASSERT_EQ(d.device.DeviceIoControl(4711, in.data(), 3, c.nullOut ? nullptr : out.data(),
                                       c.outLen, outSize),
              7);
    EXPECT_EQ(outSize, c.expectedOutSize);
    if (c.expectedOutSize == 4) {
        std::int32_t stored = 0;
        std::memcpy(&stored, out.data(), 4);
        EXPECT_EQ(stored, -1);
        // Only four bytes are stored, even in a larger buffer.
        EXPECT_EQ(out[4], 'x');
    } else {
        EXPECT_EQ(out, std::vector<char>(8, 'x'));
    }
    ASSERT_EQ(d.controller->ioControls.size(), 1U);
    EXPECT_EQ(d.controller->ioControls[0].code, 4711);
    EXPECT_EQ(d.controller->ioControls[0].in, in);
    EXPECT_EQ(d.controller->ioControls[0].outLen, c.outLen);
    // Unlike a write or a query, a fallback request leaves the current step alone, so asking for
    // an outcome does not disturb the exchange it belongs to.
    EXPECT_EQ(d.device.pollStep_, 77);
}

INSTANTIATE_TEST_SUITE_P(Cases, FallbackRequest,
                         ::testing::Values(FallbackCase{"four_bytes", 4, false, 4},
                                           FallbackCase{"roomy", 8, false, 4},
                                           FallbackCase{"three_bytes", 3, false, 0},
                                           FallbackCase{"negative", -1, false, 0},
                                           FallbackCase{"null_out", 8, true, 0}),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RequestLog, EveryCodeIsLoggedEvenWhenRefused) {
    // With no input and no buffer the six known codes are refused, while 0 and -3 go to the
    // fallback. Each code gets a new device, so no state carries over.
    for (int code : {206, 210, 310, 320, 801, 803, 0, -3}) {
        RequestDevice d;
        int outSize = 0;
        ::testing::internal::CaptureStdout();
        d.device.DeviceIoControl(code, nullptr, 0, nullptr, 0, outSize);
        // The whole output is compared, so a second line or a missing line break fails as well.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "KT9_RS::DeviceIoControl " + std::to_string(code) + "\n");
    }
}

}  // namespace
}  // namespace kt9::testing
