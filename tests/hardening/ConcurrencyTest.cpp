// The poll path and the request path at the same time, as a host with a
// serial reader thread and a request thread drives them. Run under
// ThreadSanitizer by `make test-tsan`; any report fails the run.
#include "present/CompactJson.h"
#include "record/RecordAccess.h"
#include "record/RegisterBlocks.h"
#include "record/SignalTable.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <boost/date_time/posix_time/conversion.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kt9::testing {
namespace {

constexpr int kRounds = 150;
constexpr int kAddressReadEvery = 10;
constexpr std::uint16_t kWrittenRegister = 2048;  // outside every polled block
constexpr std::time_t kStart = 1735689540;        // 2024-12-31 23:59:00 UTC

// Every polled register of round `round` holds this mark: distinct for each
// round, and below and above the configured limits in turn, so that alarms
// rise and clear.
std::uint16_t MarkOf(int round) {
    return static_cast<std::uint16_t>(round % 2 == 0 ? round : 2000 + round);
}

int RoundOfMark(int mark) {
    return mark >= 2000 ? mark - 2000 : mark;
}

// The snapshot text of each round, built by a device of its own from that
// round's record, so that a text handed out can be matched whole.
class RoundTexts {
public:
    const std::string& Of(int round) {
        auto found = texts_.find(round);
        if (found != texts_.end()) {
            return found->second;
        }
        KT9_RS_Data_t record{};
        for (std::size_t offset = 4; offset < kTimeStampOffset; offset += 2) {
            PutWordAt(record, offset, MarkOf(round));
        }
        const std::time_t completed = kStart + round;
        std::tm local{};
        localtime_r(&completed, &local);
        PutWordAt(record, kTimeStampOffset, static_cast<std::uint16_t>(local.tm_year + 1900));
        unsigned char* stamp = RecordBytes(record) + kTimeStampOffset;
        stamp[2] = static_cast<unsigned char>(local.tm_mon + 1);
        stamp[3] = static_cast<unsigned char>(local.tm_mday);
        stamp[4] = static_cast<unsigned char>(local.tm_hour);
        stamp[5] = static_cast<unsigned char>(local.tm_min);
        stamp[6] = static_cast<unsigned char>(local.tm_sec);
        TestDevice device;
        device.data_ = record;
        device.lastUpdate_ = boost::posix_time::from_time_t(completed);
        device.GenJsonData();
        return texts_.emplace(round, CompactJson(device.jsonData_)).first->second;
    }

    // True when `text` is exactly the snapshot of one round (or null before
    // the first); tells which round it took for the one the text names.
    ::testing::AssertionResult FromOneRound(const std::string& text) {
        Json::Value parsed;
        if (!Json::Reader().parse(text, parsed)) {
            return ::testing::AssertionFailure() << "not JSON: " << text;
        }
        if (parsed.isNull()) {
            return ::testing::AssertionSuccess();
        }
        const int round = RoundOfMark(parsed["电压检测"].asInt());
        if (text != Of(round)) {
            return ::testing::AssertionFailure() << "not round " << round << " alone:\n"
                                                 << text << "\nexpected\n"
                                                 << Of(round);
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::map<int, std::string> texts_;
};

// A line whose requests wait until the reader thread answers them, in order.
class QueuedLine : public RecordingController {
public:
    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity parity) override {
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            pending_.emplace_back(data, data + size);
        }
        return RecordingController::SendData(device, data, size, parity);
    }

    std::optional<Frame> TakeOldest() {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (pending_.empty()) {
            return std::nullopt;
        }
        Frame frame = std::move(pending_.front());
        pending_.pop_front();
        return frame;
    }

private:
    std::mutex pendingMutex_;
    std::deque<Frame> pending_;
};

void SetPolledRegisters(RegisterImage& image, std::uint16_t value) {
    for (const auto& block : kRegisterBlocks) {
        for (int i = 0; i < block.count; ++i) {
            image[static_cast<std::uint16_t>(block.firstRegister + i)] = value;
        }
    }
}

// True when every register word of the record holds the same round's mark.
bool FromOneCycle(const std::vector<std::uint8_t>& bytes) {
    KT9_RS_Data_t record{};
    if (bytes.size() != sizeof record) {
        return false;
    }
    std::memcpy(&record, bytes.data(), sizeof record);
    const std::uint16_t first = WordAt(record, 4);
    for (std::size_t offset = 4; offset < 544; offset += 2) {
        if (WordAt(record, offset) != first) {
            return false;
        }
    }
    return true;
}

struct ModeCase {
    int mode;
    const char* name;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << "mode " << c.mode;
}

class RequestsDuringRounds : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RequestsDuringRounds, ShipWholeCyclesAndRaceNothing) {
    FakeClock clock(kStart);
    auto line = std::make_shared<QueuedLine>();
    TestDevice device;
    device.Init(line, 12, Json::Value());
    device.b_mode_ = GetParam().mode;
    const auto& signals = SnapshotSignals();
    for (std::size_t i = 0; i < signals.size(); i += 5) {
        const std::string id = "041810" + std::to_string(1000 + i);
        device.analogSignalMap_[signals[i].key] = {id, signals[i].key};
        device.upThresholds_[signals[i].key] = {id + "001", 100.0F, 90.0F, false, 1};
        device.lowThresholds_[signals[i].key] = {id + "003", 50.0F, 60.0F, false, 2};
        device.aoSettings_[id] = {true, 0.5F, false, 0.0F, false, 0.0F, 0, 0.0F};
    }

    std::atomic<bool> done{false};
    std::atomic<int> completedAttempts{0};
    std::atomic<int> checkedTexts{0};
    std::atomic<bool> textsStopped{false};
    // Lets the 801 thread check one more text, so that requests meet every
    // point of a cycle however the threads are scheduled.
    const auto awaitNextText = [&checkedTexts, &textsStopped] {
        const int seen = checkedTexts;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (checkedTexts == seen && !textsStopped &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    const auto pollRounds = [&] {
        RoundTexts texts;
        RegisterImage image;
        for (int round = 1; round <= kRounds; ++round) {
            SetPolledRegisters(image, MarkOf(round));
            clock.Advance(1);
            device.RefreshStatus();
            std::size_t answered = 0;
            while (auto request = line->TakeOldest()) {
                if (answered++ == static_cast<std::size_t>(round) % kRegisterBlocks.size()) {
                    awaitNextText();
                }
                if (auto answer = image.Answer(*request)) {
                    device.process(answer->data(), static_cast<unsigned>(answer->size()));
                }
            }
            // Between rounds, on the polling thread: the one place where a
            // host may read through the live object of 803. Not every round,
            // so that most rounds leave the first rebuild to the 801 thread.
            if (round % kAddressReadEvery == 0) {
                void* address = nullptr;
                int outSize = 0;
                ASSERT_EQ(
                    device.DeviceIoControl(803, nullptr, 0, &address, sizeof address, outSize), 0);
                const auto* snapshot = static_cast<const Json::Value*>(address);
                ASSERT_TRUE(texts.FromOneRound(CompactJson(*snapshot)));
            }
            completedAttempts = round;
        }
    };
    // A failed assertion ends the rounds early; the other threads stop too.
    std::thread reader([&] {
        pollRounds();
        done = true;
    });

    std::thread snapshotText([&] {
        RoundTexts texts;
        std::vector<char> out(1 << 16);
        while (!done) {
            int outSize = 0;
            const int result = device.DeviceIoControl(801, nullptr, 0, out.data(),
                                                      static_cast<int>(out.size()), outSize);
            if (result != 0 || outSize <= 0) {
                ADD_FAILURE() << "801 gave " << result << " with " << outSize << " bytes";
                break;
            }
            const std::string text(out.data(), static_cast<std::size_t>(outSize));
            const ::testing::AssertionResult oneRound = texts.FromOneRound(text);
            if (!oneRound || text.back() != '\n') {
                ADD_FAILURE() << oneRound.message();
                break;
            }
            ++checkedTexts;
        }
        textsStopped = true;
    });
    std::thread snapshotAddress([&] {
        while (!done) {
            void* address = nullptr;
            int outSize = 0;
            ASSERT_EQ(device.DeviceIoControl(803, nullptr, 0, &address, sizeof address, outSize),
                      0);
            ASSERT_EQ(address, static_cast<void*>(&device.jsonData_));
        }
    });
    std::thread writes([&] {
        const std::uint16_t words[2] = {kWrittenRegister, 7};
        while (!done) {
            int outSize = 0;
            ASSERT_EQ(device.DeviceIoControl(206, words, sizeof words, nullptr, 0, outSize), 0);
            // One write at a time, as a host that waits for the outcome.
            const int before = completedAttempts;
            while (!done && device.ctrlResult_ == -1 && completedAttempts < before + 2) {
                std::this_thread::yield();
            }
        }
    });
    std::thread values([&] {
        while (!done) {
            EXPECT_THROW(device.Get_Value(0, "1#回风温度"), std::out_of_range);
        }
    });
    for (std::thread* thread : {&reader, &snapshotText, &snapshotAddress, &writes, &values}) {
        thread->join();
    }

    EXPECT_GT(checkedTexts, 0);
    ASSERT_FALSE(line->sendSp.empty());
    EXPECT_LE(line->sendSp.size(), static_cast<std::size_t>(kRounds));
    for (const auto& call : line->sendSp) {
        ASSERT_TRUE(FromOneCycle(call.bytes));
    }
    EXPECT_EQ(line->history.size(), line->sendSp.size());
    const int outcome = device.ctrlResult_;
    EXPECT_TRUE(outcome == -1 || outcome == 1 || outcome == 3) << outcome;
}

INSTANTIATE_TEST_SUITE_P(Modes, RequestsDuringRounds,
                         ::testing::Values(ModeCase{0, "NoReports"}, ModeCase{1, "AnalogPass"},
                                           ModeCase{3, "ThresholdIds"}, ModeCase{5, "Thresholds"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kt9::testing
