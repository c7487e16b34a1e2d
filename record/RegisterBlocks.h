#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

namespace kt9 {

// The ten holding-register blocks of one poll cycle, in poll order. A cycle
// reads 270 registers and fills record bytes 4..543 without gaps.
struct RegisterBlock {
    int step;                    // pollStep_ while this block's answer is awaited
    int firstRegister;           // as sent on the wire, no offset added
    int count;                   // registers in the block
    std::uint16_t recordOffset;  // first record byte of the block
};

inline constexpr std::array<RegisterBlock, 10> kRegisterBlocks{{
    {11, 256, 21, 4},
    {12, 279, 2, 46},
    {13, 281, 15, 50},
    {14, 298, 6, 80},
    {15, 316, 6, 92},
    {16, 512, 28, 104},
    {17, 768, 8, 160},
    {18, 1024, 1, 176},
    {19, 1280, 75, 178},
    {20, 1355, 108, 328},
}};

inline constexpr int kFirstPollStep = 11;
inline constexpr int kLastPollStep = 20;

constexpr bool BlocksFillRecordWithoutGaps() {
    int offset = 4;
    int step = kFirstPollStep;
    for (const auto& block : kRegisterBlocks) {
        if (block.recordOffset != offset || block.step != step || block.count > 125) {
            return false;
        }
        offset += 2 * block.count;
        ++step;
    }
    return offset == 544 && step == kLastPollStep + 1;
}
static_assert(BlocksFillRecordWithoutGaps(), "register blocks must tile record bytes 4..543");

// The record byte offset of the word of holding register `registerNumber`:
// the one place where a register becomes an offset. Only the registers a
// block reads have one; another register throws, which in a constant
// expression (the signal and alarm tables) stops the build.
constexpr std::uint16_t RecordOffsetOf(int registerNumber) {
    for (const auto& block : kRegisterBlocks) {
        if (registerNumber >= block.firstRegister &&
            registerNumber < block.firstRegister + block.count) {
            return static_cast<std::uint16_t>(block.recordOffset +
                                              2 * (registerNumber - block.firstRegister));
        }
    }
    throw std::out_of_range("the register is not read by the poll cycle");
}

static_assert(RecordOffsetOf(256) == 4, "first register, first word after the data id");
static_assert(RecordOffsetOf(264) == 20);
static_assert(RecordOffsetOf(276) == 44);
static_assert(RecordOffsetOf(279) == 46, "blocks follow without the gap between registers");
static_assert(RecordOffsetOf(295) == 78);
static_assert(RecordOffsetOf(298) == 80);
static_assert(RecordOffsetOf(316) == 92);
static_assert(RecordOffsetOf(512) == 104);
static_assert(RecordOffsetOf(768) == 160);
static_assert(RecordOffsetOf(1024) == 176);
static_assert(RecordOffsetOf(1280) == 178);
static_assert(RecordOffsetOf(1354) == 326);
static_assert(RecordOffsetOf(1355) == 328);
static_assert(RecordOffsetOf(1462) == 542, "last register, last word before the stamp");

// The block whose answer is awaited at `step`, or nullptr.
inline const RegisterBlock* BlockForStep(int step) {
    if (step < kFirstPollStep || step > kLastPollStep) {
        return nullptr;
    }
    return &kRegisterBlocks[static_cast<unsigned>(step - kFirstPollStep)];
}

}  // namespace kt9
