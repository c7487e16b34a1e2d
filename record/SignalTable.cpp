#include "record/SignalTable.h"

#include <array>
#include <cstdio>

namespace kt9 {
namespace {

// A row with `sensors` > 0 stands for that many signals whose keys come from
// the pattern with 1..sensors, two bytes apart.
struct SignalRow {
    const char* keyOrPattern;
    std::uint16_t recordOffset;
    Encoding encoding;
    int sensors;
};

constexpr std::array<SignalRow, 59> kSignalRows{{
    {"1#回风温度", 4, Encoding::Tenths, 0},
    {"2#回风温度", 6, Encoding::Tenths, 0},
    {"3#回风温度", 8, Encoding::Tenths, 0},
    {"4#回风温度", 10, Encoding::Tenths, 0},
    {"5#回风温度", 12, Encoding::Tenths, 0},
    {"1#出风温度", 14, Encoding::Tenths, 0},
    {"室外温度", 20, Encoding::Tenths, 0},
    {"1#回风湿度", 30, Encoding::Tenths, 0},
    {"2#回风湿度", 32, Encoding::Tenths, 0},
    {"3#回风湿度", 34, Encoding::Tenths, 0},
    {"4#回风湿度", 36, Encoding::Tenths, 0},
    {"5#回风湿度", 38, Encoding::Tenths, 0},
    {"室外湿度", 40, Encoding::Tenths, 0},
    {"出风湿度", 42, Encoding::Tenths, 0},
    {"回风压差", 44, Encoding::Tenths, 0},
    {"加湿电流检测", 46, Encoding::Raw, 0},
    {"电压检测", 48, Encoding::Raw, 0},
    {"IF 液管出口温度", 50, Encoding::Tenths, 0},
    {"IF 液管进口温度", 52, Encoding::Tenths, 0},
    {"1#系统高压", 54, Encoding::Tenths, 0},
    {"2#系统高压", 56, Encoding::Tenths, 0},
    {"1#系统低压", 58, Encoding::Tenths, 0},
    {"2#系统低压", 60, Encoding::Tenths, 0},
    {"1#系统液管温度", 62, Encoding::Tenths, 0},
    {"2#系统液管温度", 64, Encoding::Tenths, 0},
    {"1#吸气温度", 66, Encoding::Tenths, 0},
    {"2#吸气温度", 68, Encoding::Tenths, 0},
    {"1#系统排气温度", 70, Encoding::Tenths, 0},
    {"2#系统排气温度", 72, Encoding::Tenths, 0},
    {"IF 泵出口温度", 74, Encoding::Tenths, 0},
    {"通道压差", 78, Encoding::Tenths, 0},
    {"%d#外扩温度", 80, Encoding::Tenths, 6},
    {"%d#外扩湿度", 92, Encoding::Tenths, 6},
    {"内风机", 104, Encoding::State, 0},
    {"1#压缩机", 106, Encoding::State, 0},
    {"2#压缩机", 108, Encoding::State, 0},
    {"1#电加热", 110, Encoding::State, 0},
    {"2#电加热", 112, Encoding::State, 0},
    {"电极加湿", 116, Encoding::State, 0},
    {"1#外风机(壳管水阀)", 118, Encoding::State, 0},
    {"2#外风机(壳管水阀)", 120, Encoding::State, 0},
    {"IF 室内电磁阀", 126, Encoding::State, 0},
    {"1#IF 室外电磁阀", 128, Encoding::State, 0},
    {"2#IF 室外电磁阀", 130, Encoding::State, 0},
    {"IF 制冷泵", 132, Encoding::State, 0},
    {"红外加湿", 136, Encoding::State, 0},
    {"机组运行状态", 144, Encoding::State, 0},
    {"制冷状态", 154, Encoding::State, 0},
    {"加热状态", 156, Encoding::State, 0},
    {"除湿状态", 158, Encoding::State, 0},
    {"温度设定点", 160, Encoding::Tenths, 0},
    {"温度灵敏度", 162, Encoding::Tenths, 0},
    {"湿度设定点", 164, Encoding::Tenths, 0},
    {"湿度灵敏度", 166, Encoding::Tenths, 0},
    {"高温告警点", 168, Encoding::Tenths, 0},
    {"低温告警点", 170, Encoding::Tenths, 0},
    {"高湿告警点", 172, Encoding::Tenths, 0},
    {"低湿告警点", 174, Encoding::Tenths, 0},
    {"监控开关机", 176, Encoding::OnOff, 0},
}};

std::vector<SignalDef> BuildSignals() {
    std::vector<SignalDef> signals;
    signals.reserve(69);
    for (const auto& row : kSignalRows) {
        if (row.sensors == 0) {
            signals.push_back({row.keyOrPattern, row.recordOffset, row.encoding});
            continue;
        }
        for (int sensor = 1; sensor <= row.sensors; ++sensor) {
            char key[128] = {};
            std::snprintf(key, sizeof key, row.keyOrPattern, sensor);
            signals.push_back({key, static_cast<std::uint16_t>(row.recordOffset + 2 * (sensor - 1)),
                               row.encoding});
        }
    }
    return signals;
}

}  // namespace

const std::vector<SignalDef>& SnapshotSignals() {
    static const std::vector<SignalDef> signals = BuildSignals();
    return signals;
}

const SignalDef* FindNumericSignal(const std::string& key) {
    for (const auto& signal : SnapshotSignals()) {
        if (signal.key == key) {
            return IsNumeric(signal.encoding) ? &signal : nullptr;
        }
    }
    return nullptr;
}

}  // namespace kt9
