/*
 * Pins how 16-bit register words become readings and texts: tenths, raw numbers, and the state,
 * on/off and alarm codes. The tests are independent of each other and feed fixed words to free
 * functions.
 */
#include "record/WordEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kt9 {
namespace {

TEST(WordEncoding, TenthsAreUnsignedSinglePrecision) {
    // 65486 would be -5.0 if the word were read as signed; the table requires 6548.6.
    const struct {
        std::uint16_t word;
        float value;
    } cases[] = {{0, 0.0F}, {235, 23.5F}, {231, 23.1F}, {65486, 6548.6F}, {65535, 6553.5F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Exact equality: the reading is the single-precision quotient, nothing rounded after.
        EXPECT_EQ(TenthsValue(c.word), static_cast<float>(c.word) / 10.0F);
        EXPECT_FLOAT_EQ(TenthsValue(c.word), c.value);
    }
}

TEST(WordEncoding, RawWordsAreUnscaled) {
    EXPECT_EQ(AnalogValue(Encoding::Raw, 230), 230.0);
    EXPECT_EQ(AnalogValue(Encoding::Raw, 65535), 65535.0);
    // The expected value is the float 23.1F widened to double, which differs from the double
    // literal 23.1.
    EXPECT_EQ(AnalogValue(Encoding::Tenths, 231), static_cast<double>(23.1F));
}

TEST(WordEncoding, CodedWordsGiveTheirTexts) {
    // The same word means different things to each decoder: 1 is a valid state but no valid on/off
    // code, where just 21 and 23 of these words are accepted, and every nonzero word counts as an
    // alarm.
    const struct {
        std::uint16_t word;
        const char* state;
        const char* onOff;
        const char* alarm;
    } cases[] = {
        {0, "关闭", "无效值", "正常"},       {1, "开启", "无效值", "告警"},
        {2, "无效值", "无效值", "告警"},     {21, "无效值", "开机", "告警"},
        {22, "无效值", "无效值", "告警"},    {23, "无效值", "关机", "告警"},
        {32768, "无效值", "无效值", "告警"}, {65535, "无效值", "无效值", "告警"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(std::string(StateText(c.word)), c.state);
        EXPECT_EQ(std::string(OnOffText(c.word)), c.onOff);
        EXPECT_EQ(std::string(AlarmText(c.word)), c.alarm);
        EXPECT_EQ(AlarmActive(c.word), c.word != 0);
    }
}

}  // namespace
}  // namespace kt9
