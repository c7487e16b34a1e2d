#pragma once

#include <cstdint>

namespace kt9 {

// How a register word becomes a value. No word is ever read as signed.
enum class Encoding : std::uint8_t {
    Tenths,  // analog value in tenths, computed in single precision
    Raw,     // analog value, unscaled
    State,   // 0 off, 1 on, anything else invalid
    OnOff,   // 21 unit on, 23 unit off, anything else invalid
};

inline float TenthsValue(std::uint16_t word) {
    return static_cast<float>(word) / 10.0F;
}

inline double RawValue(std::uint16_t word) {
    return static_cast<double>(word);
}

// Numeric value of an analog word (Tenths or Raw), widened without rounding.
inline double AnalogValue(Encoding encoding, std::uint16_t word) {
    return encoding == Encoding::Tenths ? static_cast<double>(TenthsValue(word)) : RawValue(word);
}

inline bool IsNumeric(Encoding encoding) {
    return encoding == Encoding::Tenths || encoding == Encoding::Raw;
}

inline const char* StateText(std::uint16_t word) {
    switch (word) {
        case 0: return "关闭";
        case 1: return "开启";
        default: return "无效值";
    }
}

inline const char* OnOffText(std::uint16_t word) {
    switch (word) {
        case 21: return "开机";
        case 23: return "关机";
        default: return "无效值";
    }
}

// The whole word counts: any non-zero value is an active alarm.
inline bool AlarmActive(std::uint16_t word) {
    return word != 0;
}

inline const char* AlarmText(std::uint16_t word) {
    return AlarmActive(word) ? "告警" : "正常";
}

}  // namespace kt9
