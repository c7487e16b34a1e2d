/*
 * Runs the device through poll cycles against simulated registers and checks which requests go
 * out, where the answered words land in the record and how write echoes are judged. RunPollCycle
 * answers a whole cycle, while other tests install an onSend hook or call process_payload
 * directly. The shared state is pollStep_, which decides how a reply is taken: 11 to 20 are the
 * ten blocks, 206 and 210 the two kinds of write. Answers gather in cycleData_ and reach data_
 * when the round completes, so each check has to look at the right copy.
 */
#include "record/RecordAccess.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kt9::testing {
namespace {

constexpr std::time_t kNoon = 1700000000;  // 2023-11-14 22:13:20 UTC

// Keeps address and count of the function 3 requests in sending order and skips all other frames.
// A test that must rule out extra traffic therefore compares sentFrames.size() as well.
std::vector<std::pair<int, int>> ReadRequests(const RecordingController& controller) {
    std::vector<std::pair<int, int>> reads;
    for (const auto& frame : controller.sentFrames) {
        const auto request = ParseRequest(frame);
        if (request && request->function == 0x03) {
            reads.emplace_back(request->address, request->count);
        }
    }
    return reads;
}

TEST(PollCycle, ReadsTheTenBlocksInOrder) {
    FakeClock clock(kNoon);
    AttachedDevice attached;
    auto image = RegisterImage::AddressPattern();
    RunPollCycle(attached.device, *attached.controller, image);

    // Each pair is first register and count, so {256, 21} covers 256 to 276. Registers between
    // blocks, such as 277 and 278, are not requested. 1280 to 1462 would be 183 registers, more
    // than the 125 one Modbus read can return, so it takes two requests.
    const std::vector<std::pair<int, int>> expected = {{256, 21},  {279, 2},   {281, 15}, {298, 6},
                                                       {316, 6},   {512, 28},  {768, 8},  {1024, 1},
                                                       {1280, 75}, {1355, 108}};
    EXPECT_EQ(ReadRequests(*attached.controller), expected);
    EXPECT_EQ(attached.controller->sentFrames.size(), expected.size());
    // The first block is step 11, so the tenth is 20; completing the round leaves the step there.
    EXPECT_EQ(attached.device.pollStep_, 20);
}

TEST(PollCycle, LandsEveryRegisterAtItsRecordBytes) {
    FakeClock clock(kNoon);
    AttachedDevice attached;
    auto& device = attached.device;
    const std::uint8_t idBytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Bytes 0 to 3 lie before the first register word. The marker is planted in data_ only, so
    // publishing the working copy over the whole record would wipe it and fail the comparison
    // below.
    std::memcpy(RecordBytes(device.data_), idBytes, sizeof idBytes);
    auto image = RegisterImage::AddressPattern();
    RunPollCycle(device, *attached.controller, image);

    ASSERT_EQ(attached.controller->sendSp.size(), 1U);
    const std::vector<std::uint8_t>& sent = attached.controller->sendSp[0].bytes;
    ASSERT_EQ(sent.size(), kRecordSize);
    EXPECT_EQ(0, std::memcmp(sent.data(), idBytes, sizeof idBytes)) << "bytes 0..3 touched";

    // Expected words of bytes 4..543, from the register map of the unit.
    const std::array<std::pair<int, int>, 10> ranges = {{{256, 276},
                                                         {279, 280},
                                                         {281, 295},
                                                         {298, 303},
                                                         {316, 321},
                                                         {512, 539},
                                                         {768, 775},
                                                         {1024, 1024},
                                                         {1280, 1354},
                                                         {1355, 1462}}};
    // Words are packed with no holes for unread registers: 256 to 276 fill bytes 4 to 45 and 279
    // follows at byte 46. The ten ranges hold 270 words, 540 bytes, hence the final offset of 544.
    std::size_t offset = 4;
    for (const auto& [first, last] : ranges) {
        for (int address = first; address <= last; ++address, offset += 2) {
            std::uint16_t word = 0;
            std::memcpy(&word, sent.data() + offset, sizeof word);
            // In the address pattern a register holds its own address, so a misplaced word names
            // the register it came from.
            ASSERT_EQ(word, address) << "record byte " << offset;
        }
    }
    EXPECT_EQ(offset, 544U);
    EXPECT_EQ(WordAt(device.data_, 4), 256);
    EXPECT_EQ(WordAt(device.data_, 542), 1462);
}

TEST(PollCycle, StoresWordsInHostOrder) {
    FakeClock clock(kNoon);
    AttachedDevice attached;
    auto image = RegisterImage::AddressPattern();
    // First and last polled register, each with two different bytes, so a byte swap shows at both
    // ends of the record.
    image[256] = 0x1234;
    image[1462] = 0xFEDC;
    RunPollCycle(attached.device, *attached.controller, image);

    const unsigned char* bytes = RecordBytes(attached.device.data_);
    // Both targets (x86-64 and armhf) are little-endian.
    EXPECT_EQ(bytes[4], 0x34);
    EXPECT_EQ(bytes[5], 0x12);
    EXPECT_EQ(bytes[542], 0xDC);
    EXPECT_EQ(bytes[543], 0xFE);
}

// One echo as the device sees it: tag goes to pollStep_, expect to ctrlExpect_ and the two words
// to replyRegs_. A result of 1 means the echo confirms the write, 3 that it contradicts it.
struct EchoCase {
    int tag;
    int expect;
    std::uint16_t word0;
    std::uint16_t word1;
    int result;
};

TEST(PollCycle, WriteEchoesDecideTheWriteOutcome) {
    // Tag 206 compares word0 alone: expect 250 passes with 250,0 and fails with 251,250. Expect -1
    // against 65535 must fail, which a comparison cut to 16 bits would let through. Tag 210 needs
    // function code 16 in word0 and the register count in word1, so 3,16 in place of 16,3 fails.
    const EchoCase cases[] = {
        {206, 250, 250, 0, 1},     {206, 250, 251, 250, 3}, {206, 0, 0, 7, 1},
        {206, 65535, 65535, 0, 1}, {206, -1, 65535, 0, 3},  {210, 3, 16, 3, 1},
        {210, 3, 16, 4, 3},        {210, 3, 15, 3, 3},      {210, 3, 6, 3, 3},
        {210, 16, 3, 16, 3},       {210, 123, 16, 123, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.tag << " expect " << c.expect << " echo "
                                          << c.word0 << "," << c.word1);
        AttachedDevice attached;
        auto& device = attached.device;
        device.pollStep_ = c.tag;
        device.ctrlExpect_ = c.expect;
        device.replyRegs_[0] = c.word0;
        device.replyRegs_[1] = c.word1;

        EXPECT_EQ(device.process_payload(device.replyRegs_, 2), 0);
        EXPECT_EQ(device.ctrlResult_, c.result);
        EXPECT_EQ(device.pollStep_, c.tag);
        EXPECT_TRUE(attached.controller->calls.empty());
    }
}

TEST(PollCycle, WriteEchoFramesReachTheOutcome) {
    AttachedDevice attached;
    auto& device = attached.device;
    auto image = RegisterImage::AddressPattern();
    // The hook answers from within the send, so the outcome is already set when the write call
    // returns. Answer also applies the write to the captured image, which the check of image[769]
    // relies on.
    attached.controller->onSend = [&image](SMDSPDevice& target, const Frame& request) {
        if (auto answer = image.Answer(request)) {
            target.process(answer->data(), static_cast<unsigned>(answer->size()));
        }
    };

    device.pollStep_ = 206;
    device.ctrlExpect_ = 230;
    device.modbus_write_register(768, 230);
    EXPECT_EQ(device.ctrlResult_, 1);

    const unsigned short values[] = {250, 20};
    device.pollStep_ = 210;
    device.ctrlExpect_ = 2;
    // Back to "no outcome"; otherwise the 1 left by the first write would satisfy the next check.
    device.ctrlResult_ = -1;
    device.modbus_write_registers(768, 2, values);
    EXPECT_EQ(device.ctrlResult_, 1);
    EXPECT_EQ(image[769], 20);
    EXPECT_FALSE(device.IsProcessing());
}

TEST(PollCycle, OtherTagsChangeNothing) {
    // 10 and 21 border the poll steps, and 205, 207, 209 and 211 border the two write tags, so a
    // range test that is off by one is caught.
    for (int tag : {0, 10, 21, 205, 207, 209, 211, 310, 320}) {
        SCOPED_TRACE(tag);
        AttachedDevice attached;
        auto& device = attached.device;
        device.pollStep_ = tag;
        // Matches both reply words, so a tag wrongly treated as a write would move ctrlResult_
        // away from -1.
        device.ctrlExpect_ = 7;
        device.replyRegs_[0] = 7;
        device.replyRegs_[1] = 7;

        EXPECT_EQ(device.process_payload(device.replyRegs_, 2), 1);
        EXPECT_EQ(device.ctrlResult_, -1);
        EXPECT_EQ(device.pollStep_, tag);
        const std::array<std::uint8_t, kRecordSize> zero{};
        EXPECT_EQ(0, std::memcmp(RecordBytes(device.data_), zero.data(), zero.size()));
        EXPECT_TRUE(attached.controller->calls.empty());
    }
}

TEST(PollCycle, InterruptedCycleLeavesTheRecordAndSendsNothing) {
    FakeClock clock(kNoon);
    AttachedDevice attached;
    auto& device = attached.device;
    auto image = RegisterImage::AddressPattern();
    // The unit answers the first three blocks, then refuses the fourth.
    attached.controller->onSend = [&image](SMDSPDevice& target, const Frame& request) {
        const auto parsed = ParseRequest(request);
        Frame answer = parsed && parsed->address == 298 ? ExceptionAnswer(1, 0x03, 0x04)
                                                        : *image.Answer(request);
        target.process(answer.data(), static_cast<unsigned>(answer.size()));
    };
    ::testing::internal::CaptureStdout();
    // The whole exchange runs inside this call, since each answer makes the device send the next
    // request into the hook.
    device.RefreshStatus();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SPModbus get error\n");

    // Step 14 is the fourth block; the error leaves the step where it stood.
    EXPECT_EQ(device.pollStep_, 14);
    // The blocks read so far stay in the cycle's working copy; the record
    // changes only when a round completes.
    EXPECT_EQ(WordAt(device.cycleData_, 4), 256);
    // Three blocks are 21 + 2 + 15 = 38 words in bytes 4 to 79, so the last of them, register 295,
    // sits at byte 78.
    EXPECT_EQ(WordAt(device.cycleData_, 78), 295);
    const std::array<std::uint8_t, kRecordSize> zero{};
    EXPECT_EQ(0, std::memcmp(RecordBytes(device.data_), zero.data(), zero.size()));
    EXPECT_EQ(attached.controller->sentFrames.size(), 4U);
    EXPECT_EQ(attached.controller->CountOf("SendSP"), 0U);
    EXPECT_EQ(attached.controller->CountOf("SaveDeviceHistory"), 0U);
    EXPECT_FALSE(device.dataReady_);
    EXPECT_TRUE(device.lastUpdate_.is_not_a_date_time());

    // The next cycle starts over at the first block and completes.
    attached.controller->sentFrames.clear();
    RunPollCycle(device, *attached.controller, image);
    EXPECT_EQ(ReadRequests(*attached.controller).front(), std::make_pair(256, 21));
    EXPECT_EQ(attached.controller->sentFrames.size(), 10U);
    EXPECT_EQ(attached.controller->CountOf("SendSP"), 1U);
    // Byte 80 starts the block that was refused before, so 298 here proves that it was read this
    // time.
    EXPECT_EQ(WordAt(device.data_, 80), 298);
}

TEST(PollCycle, RefreshRestartsAtFirstBlockWhateverTheStep) {
    for (int step : {0, 15, 20, 206, 320}) {
        SCOPED_TRACE(step);
        AttachedDevice attached;
        attached.device.pollStep_ = step;
        // Nothing answers in this test, so the cycle stops after its first request, at step 11.
        EXPECT_EQ(attached.device.RefreshStatus(), 1);
        EXPECT_EQ(attached.device.pollStep_, 11);
        EXPECT_EQ(ReadRequests(*attached.controller),
                  (std::vector<std::pair<int, int>>{{256, 21}}));
    }
}

}  // namespace
}  // namespace kt9::testing
