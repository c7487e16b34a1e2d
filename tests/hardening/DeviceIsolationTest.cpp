// Several devices in one process, polled and asked from two threads, as a
// host with several units per line runs them: nothing one device holds, per
// thread or process-wide, may show in another's record, snapshot or reports.
// Run under ThreadSanitizer by `make test-tsan`.
#include "present/CompactJson.h"
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/SignalTable.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <boost/date_time/posix_time/conversion.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kt9::testing {
namespace {

constexpr int kRounds = 80;
constexpr std::time_t kStart = 1735689540;  // 2024-12-31 23:59:00 UTC; the clock stands still

// Every polled register of device `unit` in round `round` holds this mark.
// Marks are distinct across devices and rounds; each device's values fall
// below and above its limits in turn.
std::uint16_t MarkOf(int unit, int round) {
    return static_cast<std::uint16_t>(1000 * (2 * unit + 1 + round % 2) + round);
}
int UnitOfMark(long mark) {
    return mark < 1000 || mark >= 7000 ? -1 : static_cast<int>((mark / 1000 - 1) / 2);
}
// The device whose mark gives `value` under the tenths encoding, or -1.
int UnitOfTenths(double value) {
    return UnitOfMark(std::lround(value * 10.0));
}

struct Unit {
    unsigned dataId;
    int mode;
    const char* idPrefix;  // of every signal id in this device's maps
};
const std::array<Unit, 3> kUnits = {{{1101, 1, "A"}, {2202, 5, "B"}, {3303, 3, "C"}}};

// The signal keys in unit `unit`'s maps: every third tenths signal, a
// different third for each device.
std::vector<std::string> MappedKeys(int unit) {
    std::vector<std::string> keys;
    int tenths = 0;
    for (const auto& signal : SnapshotSignals()) {
        if (signal.encoding == Encoding::Tenths && tenths++ % 3 == unit) {
            keys.push_back(signal.key);
        }
    }
    return keys;
}

Json::Value SettingsOf(int unit) {
    Json::Value settings;
    settings["appSetting"]["b_mode"] = kUnits[unit].mode;
    const std::string prefix = kUnits[unit].idPrefix;
    int item = 0;
    for (const std::string& key : MappedKeys(unit)) {
        Json::Value& entry = settings["thresholdSetting"]["t" + std::to_string(item++)];
        entry["SignalName"] = key;
        entry["ID"] = prefix + std::to_string(item);
        entry["NMAlarmID"] = prefix + "nm" + std::to_string(item);
        entry["SignalNumber"] = item;
        // The upper limit lies between the device's two values of a round pair.
        entry["UpValue"] = 100 * (2 * unit + 2);
        entry["UpReconverValue"] = 100 * (2 * unit + 2) - 10;
        entry["UpAlarmLevel"] = 1;
    }
    return settings;
}

// A device on a line of its own, answered at once from its register image.
struct PolledUnit {
    explicit PolledUnit(int index)
        : unit(index), controller(std::make_shared<RecordingController>()) {
        device.Init(controller, kUnits[index].dataId, Json::Value());
        device.InitSetting(SettingsOf(index));
        if (kUnits[index].mode == 1) {
            const std::string prefix = kUnits[index].idPrefix;
            for (const std::string& key : MappedKeys(index)) {
                std::string id = prefix;
                id += "04181000";
                id += key;
                device.analogSignalMap_[key] = {id, prefix + key};
                device.aoSettings_[id] = {true, 0.5F, false, 0.0F, false, 0.0F, 0, 0.0F};
            }
            for (const auto& alarm : kAlarms) {
                device.alarmSignalIdMap_[alarm.name] = prefix + alarm.name;
            }
        }
        controller->onSend = [this](SMDSPDevice& target, const Frame& request) {
            if (auto answer = image.Answer(request)) {
                target.process(answer->data(), static_cast<unsigned>(answer->size()));
            }
        };
    }

    void Poll(int round) {
        for (int address = 256; address <= 1462; ++address) {
            image[static_cast<std::uint16_t>(address)] = MarkOf(unit, round);
        }
        device.RefreshStatus();
        lastRound = round;
    }

    int unit;
    std::shared_ptr<RecordingController> controller;
    TestDevice device;
    RegisterImage image;  // polling thread only
    int lastRound = 0;
};

// The snapshot text of a record whose every word holds `mark`, from a device
// of its own; one per thread.
class MarkTexts {
public:
    const std::string& Of(std::uint16_t mark) {
        auto found = texts_.find(mark);
        if (found != texts_.end()) {
            return found->second;
        }
        TestDevice device;
        for (std::size_t offset = 4; offset < kTimeStampOffset; offset += 2) {
            PutWordAt(device.data_, offset, mark);
        }
        std::tm local{};
        localtime_r(&kStart, &local);
        PutWordAt(device.data_, kTimeStampOffset, static_cast<std::uint16_t>(local.tm_year + 1900));
        unsigned char* stamp = RecordBytes(device.data_) + kTimeStampOffset;
        const int parts[] = {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec};
        for (std::size_t i = 0; i < 5; ++i) {
            stamp[2 + i] = static_cast<unsigned char>(parts[i]);
        }
        device.lastUpdate_ = boost::posix_time::from_time_t(kStart);
        device.GenJsonData();
        return texts_.emplace(mark, CompactJson(device.jsonData_)).first->second;
    }

    // The 801 text of `unit`: null before its first round, else exactly the
    // snapshot of one of its own rounds.
    ::testing::AssertionResult OwnSnapshot(int unit, const std::string& text) {
        Json::Value parsed;
        if (!Json::Reader().parse(text, parsed)) {
            return ::testing::AssertionFailure() << "not JSON: " << text;
        }
        if (parsed.isNull()) {
            return ::testing::AssertionSuccess();
        }
        const int mark = parsed["电压检测"].asInt();  // unscaled
        if (UnitOfMark(mark) != unit) {
            return ::testing::AssertionFailure() << "device " << unit << " shows mark " << mark;
        }
        if (text != Of(static_cast<std::uint16_t>(mark))) {
            return ::testing::AssertionFailure() << "device " << unit << " mixes:\n"
                                                 << text << "\nexpected\n"
                                                 << Of(static_cast<std::uint16_t>(mark));
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::map<std::uint16_t, std::string> texts_;
};

std::string SnapshotTextOf(TestDevice& device) {
    std::vector<char> out(1 << 16);
    int outSize = 0;
    if (device.DeviceIoControl(801, nullptr, 0, out.data(), static_cast<int>(out.size()),
                               outSize) != 0) {
        return {};
    }
    return std::string(out.data(), static_cast<std::size_t>(outSize));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(DeviceIsolation, ThreeDevicesOnTwoThreadsKeepTheirOwnData) {
    FakeClock clock(kStart);
    std::array<std::unique_ptr<PolledUnit>, 3> units;
    ::testing::internal::CaptureStdout();  // settings lines; not under test here
    for (int unit = 0; unit < 3; ++unit) {
        units[unit] = std::make_unique<PolledUnit>(unit);
    }
    ::testing::internal::GetCapturedStdout();

    // Each thread polls its devices and asks every device for its snapshot,
    // so both threads' per-thread state meets all three devices.
    const auto run = [&units](const std::vector<int>& polled) {
        MarkTexts texts;
        for (int round = 1; round <= kRounds; ++round) {
            for (int unit : polled) {
                units[unit]->Poll(round);
            }
            for (int unit = 0; unit < 3; ++unit) {
                ASSERT_TRUE(texts.OwnSnapshot(unit, SnapshotTextOf(units[unit]->device)));
            }
        }
    };
    ::testing::internal::CaptureStdout();
    std::thread first(run, std::vector<int>{0, 1});
    std::thread second(run, std::vector<int>{2});
    first.join();
    second.join();
    ::testing::internal::GetCapturedStdout();

    MarkTexts texts;
    for (const auto& polled : units) {
        const int unit = polled->unit;
        SCOPED_TRACE(::testing::Message() << "device " << unit);
        const RecordingController& host = *polled->controller;
        const std::string prefix = kUnits[unit].idPrefix;

        // Records: this device's data id and one round of its own marks.
        ASSERT_EQ(host.sendSp.size(), static_cast<std::size_t>(kRounds));
        for (const auto& sent : host.sendSp) {
            KT9_RS_Data_t record{};
            ASSERT_EQ(sent.bytes.size(), sizeof record);
            std::memcpy(&record, sent.bytes.data(), sizeof record);
            EXPECT_EQ(record.dataId, kUnits[unit].dataId);
            const std::uint16_t mark = WordAt(record, 4);
            ASSERT_EQ(UnitOfMark(mark), unit);
            for (std::size_t offset = 4; offset < kTimeStampOffset; offset += 2) {
                ASSERT_EQ(WordAt(record, offset), mark) << "record byte " << offset;
            }
        }
        EXPECT_EQ(host.history, [&host] {
            std::vector<std::vector<std::uint8_t>> shipped;
            for (const auto& sent : host.sendSp) {
                shipped.push_back(sent.bytes);
            }
            return shipped;
        }());

        // Snapshot: the last round of this device.
        const std::string text = SnapshotTextOf(polled->device);
        EXPECT_EQ(text, texts.Of(MarkOf(unit, polled->lastRound)));

        // Reports: this device's ids, with values of its own marks.
        for (const auto& check : host.checkThresholds) {
            EXPECT_TRUE(StartsWith(check.signalId, kUnits[unit].idPrefix)) << check.signalId;
            EXPECT_EQ(UnitOfTenths(check.value), unit) << check.value;
        }
        for (const auto& report : host.aoReports) {
            EXPECT_TRUE(StartsWith(report.signalId, kUnits[unit].idPrefix)) << report.signalId;
            EXPECT_EQ(UnitOfTenths(report.value), unit) << report.value;
        }
        std::set<bool> raised;
        for (const auto& check : host.checkBools) {
            // Built-in alarms carry the alarm's id; thresholds the limit's
            // id, the value as text and the alarm text.
            EXPECT_TRUE(StartsWith(check.signalId2, kUnits[unit].idPrefix)) << check.signalId2;
            if (kUnits[unit].mode == 5) {
                EXPECT_EQ(UnitOfTenths(std::strtod(check.name.c_str(), nullptr)), unit)
                    << check.name;
                raised.insert(check.active);
            }
        }
        switch (kUnits[unit].mode) {
            case 1:
                EXPECT_FALSE(host.checkThresholds.empty());
                EXPECT_FALSE(host.aoReports.empty());
                EXPECT_FALSE(host.checkBools.empty());
                break;
            case 5:
                EXPECT_EQ(raised, (std::set<bool>{false, true}));
                EXPECT_TRUE(host.aoReports.empty());
                break;
            default:
                EXPECT_TRUE(host.checkBools.empty());
                EXPECT_TRUE(host.aoReports.empty());
                for (const auto& [key, ids] : polled->device.nmSignalIdMap_) {
                    EXPECT_TRUE(StartsWith(ids, kUnits[unit].idPrefix)) << key << " " << ids;
                }
                EXPECT_FALSE(polled->device.nmSignalIdMap_.empty());
                break;
        }
    }
}

}  // namespace
}  // namespace kt9::testing
