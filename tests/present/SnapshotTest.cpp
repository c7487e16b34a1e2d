/*
 * Checks the JSON snapshot that a device builds from its record, member by member and as written
 * text. The golden tests poll a whole register image once and compare each key with the register
 * listed for it, so a wrong offset or a swapped key shows up as a wrong number. The encoding tests
 * skip polling, put single words into an otherwise zero record and mark a round as complete by
 * hand. The stamp tests cover when a rebuild happens: a round has to complete before GenJsonData()
 * changes anything.
 */
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

// Divides in float and widens afterwards, because the results are compared exactly: 231 gives
// 23.1F, which is 23.100000381469727 as a double, while a division in double would give 23.1 and
// not match.
double Tenths(std::uint16_t word) {
    return static_cast<double>(static_cast<float>(word) / 10.0F);
}

// Registers of the value keys, as the unit documents them.
struct KeyRegister {
    const char* key;
    std::uint16_t reg;
};

// Words shown divided by ten. Since a register holds its own address in the golden image, 1#回风温度
// must read 25.6 and 低湿告警点 77.5, so each key has a value no other has.
const std::vector<KeyRegister> kTenthsKeys = {
    {"1#回风温度", 256},      {"2#回风温度", 257},      {"3#回风温度", 258},
    {"4#回风温度", 259},      {"5#回风温度", 260},      {"1#出风温度", 261},
    {"室外温度", 264},        {"1#回风湿度", 269},      {"2#回风湿度", 270},
    {"3#回风湿度", 271},      {"4#回风湿度", 272},      {"5#回风湿度", 273},
    {"室外湿度", 274},        {"出风湿度", 275},        {"回风压差", 276},
    {"IF 液管出口温度", 281}, {"IF 液管进口温度", 282}, {"1#系统高压", 283},
    {"2#系统高压", 284},      {"1#系统低压", 285},      {"2#系统低压", 286},
    {"1#系统液管温度", 287},  {"2#系统液管温度", 288},  {"1#吸气温度", 289},
    {"2#吸气温度", 290},      {"1#系统排气温度", 291},  {"2#系统排气温度", 292},
    {"IF 泵出口温度", 293},   {"通道压差", 295},        {"1#外扩温度", 298},
    {"2#外扩温度", 299},      {"3#外扩温度", 300},      {"4#外扩温度", 301},
    {"5#外扩温度", 302},      {"6#外扩温度", 303},      {"1#外扩湿度", 316},
    {"2#外扩湿度", 317},      {"3#外扩湿度", 318},      {"4#外扩湿度", 319},
    {"5#外扩湿度", 320},      {"6#外扩湿度", 321},      {"温度设定点", 768},
    {"温度灵敏度", 769},      {"湿度设定点", 770},      {"湿度灵敏度", 771},
    {"高温告警点", 772},      {"低温告警点", 773},      {"高湿告警点", 774},
    {"低湿告警点", 775},
};

const std::vector<KeyRegister> kRawKeys = {{"加湿电流检测", 279}, {"电压检测", 280}};

const std::vector<KeyRegister> kStateKeys = {
    {"内风机", 512},
    {"1#压缩机", 513},
    {"2#压缩机", 514},
    {"1#电加热", 515},
    {"2#电加热", 516},
    {"电极加湿", 518},
    {"1#外风机(壳管水阀)", 519},
    {"2#外风机(壳管水阀)", 520},
    {"IF 室内电磁阀", 523},
    {"1#IF 室外电磁阀", 524},
    {"2#IF 室外电磁阀", 525},
    {"IF 制冷泵", 526},
    {"红外加湿", 528},
    {"机组运行状态", 532},
    {"制冷状态", 537},
    {"加热状态", 538},
    {"除湿状态", 539},
};

// Alarm registers in alarm order (No. 1 to 71).
std::vector<std::uint16_t> AlarmRegisters() {
    // The position matters: entry i belongs to kAlarms[i]. The registers have gaps, so they are
    // listed in runs of 10, 9, 20, 4, 23 and 5, which add up to 71.
    std::vector<std::uint16_t> regs = {1280, 1281, 1282, 1283, 1284, 1287, 1290, 1291, 1302, 1303};
    for (std::uint16_t r = 1306; r <= 1314; ++r) regs.push_back(r);
    for (std::uint16_t r = 1321; r <= 1340; ++r) regs.push_back(r);
    for (std::uint16_t r = 1344; r <= 1347; ++r) regs.push_back(r);
    for (std::uint16_t r = 1355; r <= 1377; ++r) regs.push_back(r);
    for (std::uint16_t r : {1389, 1420, 1421, 1461, 1462}) regs.push_back(r);
    return regs;
}

class SnapshotGolden : public ::testing::Test {
protected:
    // Every register holds its own address, except state words (0 or 1 by
    // parity, plus two invalid codes), the on/off word and the alarm words
    // (active on odd registers).
    void SetUp() override {
        image = RegisterImage::AddressPattern();
        // Must come before the two lines below, which overwrite the parity values 0 and 1 of
        // registers 514 and 515 with codes outside that pair.
        for (const auto& state : kStateKeys) image[state.reg] = state.reg & 1U;
        image[514] = 2;
        image[515] = 65535;
        image[1024] = 21;
        for (std::uint16_t reg = 1280; reg <= 1462; ++reg) image[reg] = reg & 1U ? reg : 0;
        RunPollCycle(attached.device, *attached.controller, image);
        attached.device.GenJsonData();
    }

    FakeClock clock{kLastMinuteOf2024};
    AttachedDevice attached;
    RegisterImage image;
    // Bound to the live member, so it follows later rebuilds; a test that needs the old state has
    // to copy it. Being const, it answers a missing key with null instead of adding the key, which
    // would spoil the size and equality checks.
    const Json::Value& snapshot = attached.device.jsonData_;
};

TEST_F(SnapshotGolden, AnalogKeysReadTheirRegisterAsRealNumbers) {
    for (const auto& key : kTenthsKeys) {
        SCOPED_TRACE(key.key);
        const Json::Value& value = snapshot[key.key];
        // Stops here on a wrong type, since asDouble() would also convert an integer and hide it.
        ASSERT_EQ(value.type(), Json::realValue);
        EXPECT_EQ(value.asDouble(), Tenths(key.reg));
    }
    for (const auto& key : kRawKeys) {
        SCOPED_TRACE(key.key);
        ASSERT_EQ(snapshot[key.key].type(), Json::realValue);
        EXPECT_EQ(snapshot[key.key].asDouble(), key.reg);
    }
}

TEST_F(SnapshotGolden, StateAndOnOffKeysAreTexts) {
    for (const auto& key : kStateKeys) {
        SCOPED_TRACE(key.key);
        const char* expected = key.reg == 514 || key.reg == 515 ? "无效值"
                               : key.reg & 1U                   ? "开启"
                                                                : "关闭";
        EXPECT_EQ(snapshot[key.key], Json::Value(expected));
    }
    EXPECT_EQ(snapshot["监控开关机"], Json::Value("开机"));
}

TEST_F(SnapshotGolden, EveryAlarmAppearsAtTopLevelAndInAlertArray) {
    const std::vector<std::uint16_t> regs = AlarmRegisters();
    // Fatal on a mismatch, because the loop indexes both tables with the same i.
    ASSERT_EQ(regs.size(), kAlarms.size());
    const Json::Value& alerts = snapshot["AlertArray"];
    ASSERT_TRUE(alerts.isObject());
    EXPECT_EQ(alerts.size(), 71U);
    for (std::size_t i = 0; i < regs.size(); ++i) {
        SCOPED_TRACE(kAlarms[i].name);
        const bool active = (regs[i] & 1U) != 0;
        EXPECT_EQ(alerts[kAlarms[i].name], Json::Value(active));
        EXPECT_EQ(snapshot[kAlarms[i].snapshotKey], Json::Value(active ? "告警" : "正常"));
    }
}

TEST_F(SnapshotGolden, PressuresKeepTheirKeysAndSharedAlarmsMoveAside) {
    // These four names belong to both a pressure and an alarm. The plain key keeps the pressure as
    // a real, the alarm text goes under the name plus 告警, and AlertArray, which holds alarms only,
    // keeps the plain name. For 1#系统高压 that is 28.3, 告警 (1321 is odd) and true.
    const std::vector<KeyRegister> shared = {
        {"1#系统高压", 1321}, {"1#系统低压", 1322}, {"2#系统高压", 1323}, {"2#系统低压", 1324}};
    for (const auto& alarm : shared) {
        SCOPED_TRACE(alarm.key);
        EXPECT_EQ(snapshot[alarm.key].type(), Json::realValue);
        const bool active = (alarm.reg & 1U) != 0;
        EXPECT_EQ(snapshot[std::string(alarm.key) + "告警"], Json::Value(active ? "告警" : "正常"));
        EXPECT_EQ(snapshot["AlertArray"][alarm.key], Json::Value(active));
    }
}

TEST_F(SnapshotGolden, UpdateTimeIsTheRoundStamp) {
    EXPECT_EQ(snapshot["更新时间"], Json::Value("2024-12-31 23:59:0"));
}

TEST_F(SnapshotGolden, WrittenTextIsOneJsonObjectWithAllMembers) {
    const std::string text = SnapshotText(attached.device);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_EQ(text.find('\0'), std::string::npos);

    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(text, parsed));
    ASSERT_TRUE(parsed.isObject());
    // 69 values, 4 moved shared alarms, 67 other alarms, AlertArray, update time.
    EXPECT_EQ(parsed.size(), 69U + 4U + 67U + 2U);
    EXPECT_EQ(parsed["AlertArray"].size(), 71U);
    // Equality includes the type of each value, so a real written as 279 would come back as an
    // integer and fail. It also demands that numbers such as 25.6 are written with enough digits
    // to read back exactly.
    EXPECT_EQ(parsed, snapshot);
    // Whole numbers stay reals in the text.
    EXPECT_NE(text.find("279.0"), std::string::npos);
}

TEST_F(SnapshotGolden, WordsNotReadChangeNothing) {
    const Json::Value before = snapshot;
    // None of these registers is in the tables above; they lie in the gaps, for example 262 and
    // 263 between 1#出风温度 (261) and 室外温度 (264).
    for (std::uint16_t reg : {262, 263, 265, 268, 294, 517, 521, 527, 1285, 1292, 1390, 1460}) {
        image[reg] = 7777;
    }
    clock.Advance(10);
    RunPollCycle(attached.device, *attached.controller, image);
    attached.device.GenJsonData();
    Json::Value after = snapshot;
    EXPECT_EQ(after["更新时间"], Json::Value("2024-12-31 23:59:10"));
    // The stamp is the one member meant to differ; levelling it lets a single comparison cover the
    // rest.
    after["更新时间"] = before["更新时间"];
    EXPECT_EQ(after, before);
}

// One word in a record of zeros, and what the snapshot shows for it.
struct WordCase {
    const char* key;
    std::uint16_t offset;
    std::uint16_t word;
    Json::Value expected;
};

TEST(SnapshotEncoding, EachWordShowsByItsEncoding) {
    // Words are read as unsigned: 65486 shows as 6548.6, where a signed reading would give -5.0.
    // An alarm need not hold 1 to be active: 5 and 32768, which has just the top bit set, count as
    // well. For the on/off word 21 and 23 are valid, but 22 between them is not.
    const WordCase cases[] = {
        {"1#回风温度", 4, 231, 23.100000381469727},
        {"1#回风温度", 4, 65486, 6548.60009765625},
        {"1#回风温度", 4, 65535, 6553.5},
        {"1#回风温度", 4, 235, 23.5},
        {"1#回风温度", 4, 0, 0.0},
        {"加湿电流检测", 46, 230, 230.0},
        {"电压检测", 48, 65535, 65535.0},
        {"内风机", 104, 0, "关闭"},
        {"内风机", 104, 1, "开启"},
        {"内风机", 104, 2, "无效值"},
        {"内风机", 104, 65535, "无效值"},
        {"监控开关机", 176, 21, "开机"},
        {"监控开关机", 176, 23, "关机"},
        {"监控开关机", 176, 0, "无效值"},
        {"监控开关机", 176, 22, "无效值"},
        {"回风高温告警", 178, 5, "告警"},
        {"回风高温告警", 178, 32768, "告警"},
        {"回风高温告警", 178, 0, "正常"},
        {"2#排气过热度过高", 542, 1, "告警"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.word));
        TestDevice device;
        PutWordAt(device.data_, c.offset, c.word);
        CompleteRoundByHand(device);
        device.GenJsonData();
        EXPECT_EQ(device.jsonData_[c.key].type(), c.expected.type());
        EXPECT_EQ(device.jsonData_[c.key], c.expected);
    }
}

TEST(SnapshotEncoding, AlertArrayMarksActiveAlarmsOnly) {
    TestDevice device;
    PutWordAt(device.data_, 178, 5);
    CompleteRoundByHand(device);
    device.GenJsonData();
    const Json::Value& alerts = device.jsonData_["AlertArray"];
    EXPECT_EQ(alerts.size(), 71U);
    for (const auto& alarm : kAlarms) {
        SCOPED_TRACE(alarm.name);
        EXPECT_EQ(alerts[alarm.name], Json::Value(alarm.recordOffset == 178));
    }
}

TEST(SnapshotEncoding, UpdateTimeHasNoPadding) {
    TestDevice device;
    // The stamp is a two-byte year followed by one byte each for month, day, hour, minute and
    // second, hence the copy starts at stamp + 2.
    unsigned char* stamp = RecordBytes(device.data_) + kTimeStampOffset;
    PutWordAt(device.data_, kTimeStampOffset, 2024);
    const unsigned char rest[] = {3, 5, 7, 4, 9};
    std::copy(std::begin(rest), std::end(rest), stamp + 2);
    CompleteRoundByHand(device);
    device.GenJsonData();
    EXPECT_EQ(device.jsonData_["更新时间"], Json::Value("2024-3-5 7:4:9"));
}

TEST(SnapshotStamp, NothingIsBuiltBeforeTheFirstRound) {
    TestDevice device;
    device.GenJsonData();
    EXPECT_TRUE(device.jsonData_.isNull());
}

// Completes a round from the cache whose only set word is 1#回风温度.
void LoadReturnAirRound(TestDevice& device, std::uint16_t word) {
    KT9_RS_Data_t record{};
    PutWordAt(record, 4, word);
    ASSERT_TRUE(device.LoadFromCache(RecordBytes(record), sizeof record));
}

TEST(SnapshotStamp, RebuildsOnlyAfterANewRound) {
    FakeClock clock(kLastMinuteOf2024);
    AttachedDevice attached;
    TestDevice& device = attached.device;
    LoadReturnAirRound(device, 100);
    device.GenJsonData();
    ASSERT_EQ(device.jsonData_["1#回风温度"], Json::Value(10.0));
    EXPECT_EQ(device.jsonStamp_, device.lastUpdate_);

    // The record changes under way, but no round has completed.
    PutWordAt(device.data_, 4, 200);
    // jsonStamp_ still equals lastUpdate_, so the 20.0 now in the record must stay out of the
    // snapshot.
    device.GenJsonData();
    EXPECT_EQ(device.jsonData_["1#回风温度"], Json::Value(10.0));

    clock.Advance(1);
    LoadReturnAirRound(device, 300);
    device.GenJsonData();
    EXPECT_EQ(device.jsonData_["1#回风温度"], Json::Value(30.0));
    EXPECT_EQ(device.jsonData_["更新时间"], Json::Value("2024-12-31 23:59:1"));
}

TEST(SnapshotStamp, TwoRoundsWithinOneSecondBothRebuild) {
    FakeClock clock(kLastMinuteOf2024);
    AttachedDevice attached;
    TestDevice& device = attached.device;
    LoadReturnAirRound(device, 100);
    device.GenJsonData();
    ASSERT_EQ(device.jsonData_["1#回风温度"], Json::Value(10.0));

    // The clock stands still between the two loads, so a check based on whole seconds would miss
    // this round and keep 10.0.
    LoadReturnAirRound(device, 300);
    device.GenJsonData();
    EXPECT_EQ(device.jsonData_["1#回风温度"], Json::Value(30.0));
}

TEST(SnapshotStamp, MembersAddedByOthersSurviveARebuild) {
    TestDevice device;
    CompleteRoundByHand(device);
    device.GenJsonData();
    // Even a member with a null value has to stay; it accounts for the last 1U below, 143 members
    // in all.
    device.jsonData_["未知信号"] = Json::Value();
    CompleteRoundByHand(device);
    device.GenJsonData();
    EXPECT_TRUE(device.jsonData_.isMember("未知信号"));
    EXPECT_EQ(device.jsonData_.size(), 69U + 4U + 67U + 2U + 1U);
}

}  // namespace
}  // namespace kt9::testing
