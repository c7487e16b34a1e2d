// The record and the snapshot hold whole rounds only: the blocks of a cycle
// in flight, or of one abandoned, never show.
#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

// Returns a copy, so a record saved from one device can be compared after that device is gone.
std::vector<std::uint8_t> RecordOf(const TestDevice& device) {
    const unsigned char* bytes = RecordBytes(device.data_);
    return {bytes, bytes + kRecordSize};
}

// Every polled register holds `value`.
RegisterImage Uniform(std::uint16_t value) {
    RegisterImage image;
    // Fills the unpolled gaps too, so no address between the first and last block is left out.
    for (int address = 256; address <= 1462; ++address) {
        image[static_cast<std::uint16_t>(address)] = value;
    }
    return image;
}

// A device polled through the recording host one answer at a time.
class SteppedDevice {
public:
    explicit SteppedDevice(int mode) { attached.device.b_mode_ = mode; }

    // Answers the request last sent from `image`.
    void Answer(RegisterImage& image) {
        // Needs a request in sentFrames. Processing the answer makes the device send its next
        // request, which the following call then picks up.
        auto answer = image.Answer(attached.controller->sentFrames.back());
        // A fatal assertion leaves only this function; the loop in Steps goes on with its next
        // answer.
        ASSERT_TRUE(answer);
        attached.device.process(answer->data(), static_cast<unsigned>(answer->size()));
    }
    // Starts again at the first block, so ten answers complete a round and fewer leave it in
    // flight.
    void Steps(RegisterImage& image, int answers) {
        attached.device.RefreshStatus();
        for (int i = 0; i < answers; ++i) {
            Answer(image);
        }
    }

    AttachedDevice attached;
};

class WholeRounds : public ::testing::TestWithParam<int> {};

TEST_P(WholeRounds, ACycleInFlightOrAbandonedNeverShows) {
    FakeClock clock(kLastMinuteOf2024);
    // Round 1 is all zeros, while the smallest polled word of round 2 is 256. One leaked block
    // therefore makes the record differ.
    RegisterImage first = Uniform(0);
    RegisterImage second = RegisterImage::AddressPattern();

    // The first request after round 1 comes before, inside or after an
    // abandoned round 2; it must always see round 1 alone.
    std::string roundOneText;
    std::vector<std::uint8_t> roundOneRecord;
    for (int answers = 0; answers < 10; ++answers) {
        for (const bool abandoned : {false, true}) {
            SCOPED_TRACE(::testing::Message() << answers << " answers of round 2"
                                              << (abandoned ? ", then a write" : ""));
            // Each pass needs the same time for round 1; otherwise the stamps would differ between
            // passes and the comparison with the first pass would fail.
            clock.Set(kLastMinuteOf2024);
            SteppedDevice stepped(GetParam());
            TestDevice& device = stepped.attached.device;
            stepped.Steps(first, 10);
            // Gives round 2 another second, so a stamp taken too early would show as well.
            clock.Advance(1);
            stepped.Steps(second, answers);
            if (abandoned) {
                // The write replaces the block request still waiting for its answer, so the cycle
                // cannot finish. Its echo must not publish the blocks read so far.
                const std::uint16_t words[2] = {2048, 7};
                int outSize = 0;
                ASSERT_EQ(device.DeviceIoControl(206, words, sizeof words, nullptr, 0, outSize), 0);
                stepped.Answer(second);  // the echo
            }
            const std::string text = SnapshotText(device);
            // The first pass, with no answer of round 2 and no write, supplies the reference for
            // all later passes.
            if (roundOneText.empty()) {
                roundOneText = text;
                roundOneRecord = RecordOf(device);
            }
            EXPECT_EQ(text, roundOneText);
            EXPECT_EQ(RecordOf(device), roundOneRecord);
            EXPECT_EQ(stepped.attached.controller->CountOf("SendSP"), 1U);
        }
    }
    // Makes sure the reference really shows a reading of round 1; texts that were equal but lacked
    // it would prove nothing.
    ASSERT_NE(roundOneText.find("\"1#\\u56de\\u98ce\\u6e29\\u5ea6\":0.0"), std::string::npos)
        << roundOneText;

    // The tenth answer publishes round 2 whole.
    SteppedDevice stepped(GetParam());
    clock.Set(kLastMinuteOf2024);
    stepped.Steps(first, 10);
    clock.Advance(1);
    stepped.Steps(second, 10);
    const std::vector<std::uint8_t> record = RecordOf(stepped.attached.device);
    // All 270 words must come from round 2, so a single zero means a block of round 1 was left
    // behind.
    for (std::size_t offset = 4; offset < 544; offset += 2) {
        ASSERT_NE(WordAt(stepped.attached.device.data_, offset), 0) << "record byte " << offset;
    }
    ASSERT_EQ(stepped.attached.controller->sendSp.size(), 2U);
    EXPECT_EQ(stepped.attached.controller->sendSp[1].bytes, record);
    EXPECT_NE(SnapshotText(stepped.attached.device), roundOneText);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeRounds, ::testing::Values(0, 1, 3, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "mode" + std::to_string(info.param);
                         });

TEST(WholeRounds, CacheReloadAfterAnAbandonedCycleShipsTheCacheRecord) {
    FakeClock clock(kLastMinuteOf2024);
    SteppedDevice stepped(2);
    RegisterImage polled = RegisterImage::AddressPattern();
    // Leaves five blocks in the working copy, which must not mix with the cached record.
    stepped.Steps(polled, 5);

    KT9_RS_Data_t cached{};
    for (std::size_t offset = 4; offset < 544; offset += 2) {
        // 0xCAFE is 51966, far above the highest polled address 1462, so a polled word in the sent
        // record would stand out.
        PutWordAt(cached, offset, 0xCAFE);
    }
    ASSERT_TRUE(stepped.attached.device.LoadFromCache(RecordBytes(cached), sizeof cached));

    const auto& sent = stepped.attached.controller->sendSp;
    ASSERT_EQ(sent.size(), 1U);
    // The comparison stops at byte 544 because loading writes a new stamp behind it.
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].bytes.begin() + 4, sent[0].bytes.begin() + 544),
              std::vector<std::uint8_t>(RecordBytes(cached) + 4, RecordBytes(cached) + 544));

    // The next cycle starts over and publishes its own blocks whole.
    stepped.Steps(polled, 10);
    // sent refers to the controller's own list, so the record of the new round appears in it
    // without being fetched again.
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(WordAt(stepped.attached.device.data_, 4), 256);
    EXPECT_EQ(WordAt(stepped.attached.device.data_, 542), 1462);
}

}  // namespace
}  // namespace kt9::testing
