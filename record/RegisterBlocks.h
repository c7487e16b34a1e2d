#pragma once

#include <array>
#include <cstdint>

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

// The block whose answer is awaited at `step`, or nullptr.
inline const RegisterBlock* BlockForStep(int step) {
    if (step < kFirstPollStep || step > kLastPollStep) {
        return nullptr;
    }
    return &kRegisterBlocks[static_cast<unsigned>(step - kFirstPollStep)];
}

}  // namespace kt9
