#include "record/AlarmTable.h"
#include "record/KT9_RS_Data.h"
#include "record/RegisterBlocks.h"
#include "record/SignalTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kt9 {
namespace {

// Record offset of a register as the block table places it, if it is read at all.
std::optional<int> OffsetOfRegister(int address) {
    for (const auto& block : kRegisterBlocks) {
        if (address >= block.firstRegister && address < block.firstRegister + block.count) {
            return block.recordOffset + 2 * (address - block.firstRegister);
        }
    }
    return std::nullopt;
}

TEST(RegisterBlocks, PlaceRegistersWhereTheRecordExpectsThem) {
    const struct {
        int address;
        int offset;
    } anchors[] = {{256, 4},    {264, 20},   {276, 44},   {279, 46},   {280, 48},
                   {281, 50},   {295, 78},   {298, 80},   {303, 90},   {316, 92},
                   {321, 102},  {512, 104},  {539, 158},  {768, 160},  {775, 174},
                   {1024, 176}, {1280, 178}, {1354, 326}, {1355, 328}, {1462, 542}};
    for (const auto& anchor : anchors) {
        SCOPED_TRACE(anchor.address);
        EXPECT_EQ(OffsetOfRegister(anchor.address), anchor.offset);
    }
}

TEST(RegisterBlocks, SkipRegistersBetweenBlocks) {
    for (int address :
         {255, 277, 278, 296, 297, 304, 315, 322, 511, 540, 767, 776, 1023, 1025, 1279, 1463}) {
        EXPECT_FALSE(OffsetOfRegister(address).has_value()) << address;
    }
}

TEST(RegisterBlocks, ReadWhatFitsOneAnswer) {
    int registers = 0;
    for (const auto& block : kRegisterBlocks) {
        EXPECT_EQ(BlockForStep(block.step), &block);
        registers += block.count;
    }
    EXPECT_EQ(registers, 270);
    EXPECT_EQ(BlockForStep(10), nullptr);
    EXPECT_EQ(BlockForStep(21), nullptr);
    EXPECT_EQ(BlockForStep(206), nullptr);
}

TEST(RecordTables, SignalsAndAlarmsReadDistinctWordsOfTheirBlocks) {
    std::set<int> words;
    std::set<std::string> keys;
    for (const auto& signal : SnapshotSignals()) {
        EXPECT_TRUE(keys.insert(signal.key).second) << signal.key;
        EXPECT_TRUE(words.insert(signal.recordOffset).second) << signal.key;
        EXPECT_GE(signal.recordOffset, 4) << signal.key;
        EXPECT_LE(signal.recordOffset, 176) << signal.key;
    }
    EXPECT_EQ(keys.size(), 69U);
    for (const auto& alarm : kAlarms) {
        EXPECT_TRUE(keys.insert(alarm.snapshotKey).second) << alarm.snapshotKey;
        EXPECT_TRUE(words.insert(alarm.recordOffset).second) << alarm.name;
    }
    EXPECT_EQ(words.size(), 69U + 71U);
}

TEST(RecordTables, ExtensionSensorsFollowTheirPatterns) {
    const struct {
        const char* key;
        int offset;
    } cases[] = {{"1#外扩温度", 80}, {"6#外扩温度", 90}, {"1#外扩湿度", 92}, {"6#外扩湿度", 102}};
    for (const auto& c : cases) {
        const SignalDef* signal = FindNumericSignal(c.key);
        ASSERT_NE(signal, nullptr) << c.key;
        EXPECT_EQ(signal->recordOffset, c.offset) << c.key;
    }
    EXPECT_EQ(FindNumericSignal("7#外扩温度"), nullptr);
    EXPECT_EQ(FindNumericSignal("内风机"), nullptr);  // a state word has no number
}

}  // namespace
}  // namespace kt9
