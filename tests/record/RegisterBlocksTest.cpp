/*
 * Checks how register addresses map to byte offsets in the stored record, and that the signal and
 * alarm tables agree with that map. RecordOffsetOf is first tested against literal offsets,
 * because the table tests then use it as the reference for every row's recordOffset.
 */
#include "record/AlarmTable.h"
#include "record/KT9_RS_Data.h"
#include "record/RegisterBlocks.h"
#include "record/SignalTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace kt9 {
namespace {

TEST(RegisterBlocks, PlaceRegistersWhereTheRecordExpectsThem) {
    const struct {
        int address;
        int offset;
    } anchors[] = {{256, 4},    {264, 20},   {276, 44},   {279, 46},   {280, 48},
                   {281, 50},   {295, 78},   {298, 80},   {303, 90},   {316, 92},
                   {321, 102},  {512, 104},  {539, 158},  {768, 160},  {775, 174},
                   {1024, 176}, {1280, 178}, {1354, 326}, {1355, 328}, {1462, 542}};
    // Each register takes two bytes and the blocks are packed without gaps, starting at byte 4.
    // Register 276 gives 4 + 2 * (276 - 256) = 44, and 279, the start of the next block, follows
    // at 46 although 277 and 278 lie between them.
    for (const auto& anchor : anchors) {
        SCOPED_TRACE(anchor.address);
        EXPECT_EQ(RecordOffsetOf(anchor.address), anchor.offset);
    }
}

TEST(RegisterBlocks, SkipRegistersBetweenBlocks) {
    for (int address :
         {255, 277, 278, 296, 297, 304, 315, 322, 511, 540, 767, 776, 1023, 1025, 1279, 1463}) {
        // An address in a gap must throw, since any offset returned would point at another
        // register's bytes.
        EXPECT_THROW(RecordOffsetOf(address), std::out_of_range) << address;
    }
}

TEST(RegisterBlocks, ReadWhatFitsOneAnswer) {
    int registers = 0;
    for (const auto& block : kRegisterBlocks) {
        // Comparing addresses shows that the lookup returns the table's own entry; a step used by
        // two blocks would fail here for one of them.
        EXPECT_EQ(BlockForStep(block.step), &block);
        registers += block.count;
    }
    // 270 registers of two bytes fill 540 bytes, which agrees with the last anchor above: 542 + 2
    // - 4 = 540.
    EXPECT_EQ(registers, 270);
    EXPECT_EQ(BlockForStep(10), nullptr);
    EXPECT_EQ(BlockForStep(21), nullptr);
    EXPECT_EQ(BlockForStep(206), nullptr);
}

TEST(RecordTables, SignalsAndAlarmsReadDistinctWordsOfTheirBlocks) {
    // Both sets span the two loops, so an alarm may not reuse a key or a register that a signal
    // already has.
    std::set<int> words;
    std::set<std::string> keys;
    for (const auto& signal : SnapshotSignals()) {
        EXPECT_TRUE(keys.insert(signal.key).second) << signal.key;
        EXPECT_TRUE(words.insert(signal.registerNumber).second) << signal.key;
        EXPECT_EQ(signal.recordOffset, RecordOffsetOf(signal.registerNumber)) << signal.key;
        EXPECT_GE(signal.registerNumber, 256) << signal.key;
        EXPECT_LE(signal.registerNumber, 1024) << signal.key;
    }
    EXPECT_EQ(keys.size(), 69U);
    for (const auto& alarm : kAlarms) {
        EXPECT_TRUE(keys.insert(alarm.snapshotKey).second) << alarm.snapshotKey;
        EXPECT_TRUE(words.insert(alarm.registerNumber).second) << alarm.name;
        EXPECT_EQ(alarm.recordOffset, RecordOffsetOf(alarm.registerNumber)) << alarm.name;
    }
    EXPECT_EQ(words.size(), 69U + 71U);
}

// Rows of the tables as the unit's manual lists them, register by register.
TEST(RecordTables, NameTheRegistersOfTheManual) {
    const struct {
        const char* key;
        int registerNumber;
    } signals[] = {{"1#回风温度", 256}, {"室外温度", 264},    {"电压检测", 280},
                   {"通道压差", 295},   {"监控开关机", 1024}, {"低湿告警点", 775}};
    for (const auto& c : signals) {
        const auto found =
            std::find_if(SnapshotSignals().begin(), SnapshotSignals().end(),
                         [&c](const SignalDef& signal) { return signal.key == c.key; });
        // Has to be fatal, as the next line dereferences the iterator.
        ASSERT_NE(found, SnapshotSignals().end()) << c.key;
        EXPECT_EQ(found->registerNumber, c.registerNumber) << c.key;
    }
    EXPECT_EQ(std::string(kAlarms[0].name), "回风高温告警");
    EXPECT_EQ(kAlarms[0].registerNumber, 1280);
    EXPECT_EQ(kAlarms[19].registerNumber, 1321);
    EXPECT_EQ(kAlarms[70].registerNumber, 1462);
}

TEST(RecordTables, ExtensionSensorsFollowTheirPatterns) {
    const struct {
        const char* key;
        int registerNumber;
        int offset;
    } cases[] = {{"1#外扩温度", 298, 80},
                 {"6#外扩温度", 303, 90},
                 {"1#外扩湿度", 316, 92},
                 {"6#外扩湿度", 321, 102}};
    // Sensor n reads register 297 + n for temperature and 315 + n for humidity, so temperature 6
    // at 303 lies 2 * 5 = 10 bytes after offset 80.
    for (const auto& c : cases) {
        const SignalDef* signal = FindNumericSignal(c.key);
        ASSERT_NE(signal, nullptr) << c.key;
        EXPECT_EQ(signal->registerNumber, c.registerNumber) << c.key;
        EXPECT_EQ(signal->recordOffset, c.offset) << c.key;
    }
    EXPECT_EQ(FindNumericSignal("7#外扩温度"), nullptr);
    EXPECT_EQ(FindNumericSignal("内风机"), nullptr);  // a state word has no number
}

}  // namespace
}  // namespace kt9
