/*
 * Holds the fixed list that ties each snapshot key to its holding register and word encoding. The
 * compact rows are expanded on first use into one SignalDef per signal, with the record offset
 * worked out from the register, and that list is then shared unchanged for the rest of the run.
 * Lookups by key scan the same list, so row order fixes both the snapshot order and the search
 * order. A compile-time check ties the rows to the register blocks that the record offsets come
 * from.
 */
#include "record/SignalTable.h"

#include "record/RegisterBlocks.h"

#include <array>
#include <cstdio>
#include <utility>

namespace kt9 {
namespace {

// A row with `sensors` > 0 stands for that many signals whose keys come from
// the pattern with 1..sensors, in consecutive registers.
struct SignalRow {
    // With sensors at 0 this is the finished key and is copied as it stands. Otherwise it is a
    // printf format and must hold exactly one %d.
    const char* keyOrPattern;
    int registerNumber;
    Encoding encoding;
    int sensors;
};

// 57 single rows plus two rows of 6 sensors give 57 + 12 = 69 signals. Keep the array size equal
// to the number of rows: a size that is too large compiles, but fills the tail with zeroed rows
// whose key is null.
constexpr std::array<SignalRow, 59> kSignalRows{{
    {"1#回风温度", 256, Encoding::Tenths, 0},
    {"2#回风温度", 257, Encoding::Tenths, 0},
    {"3#回风温度", 258, Encoding::Tenths, 0},
    {"4#回风温度", 259, Encoding::Tenths, 0},
    {"5#回风温度", 260, Encoding::Tenths, 0},
    {"1#出风温度", 261, Encoding::Tenths, 0},
    {"室外温度", 264, Encoding::Tenths, 0},
    {"1#回风湿度", 269, Encoding::Tenths, 0},
    {"2#回风湿度", 270, Encoding::Tenths, 0},
    {"3#回风湿度", 271, Encoding::Tenths, 0},
    {"4#回风湿度", 272, Encoding::Tenths, 0},
    {"5#回风湿度", 273, Encoding::Tenths, 0},
    {"室外湿度", 274, Encoding::Tenths, 0},
    {"出风湿度", 275, Encoding::Tenths, 0},
    {"回风压差", 276, Encoding::Tenths, 0},
    {"加湿电流检测", 279, Encoding::Raw, 0},
    {"电压检测", 280, Encoding::Raw, 0},
    {"IF 液管出口温度", 281, Encoding::Tenths, 0},
    {"IF 液管进口温度", 282, Encoding::Tenths, 0},
    {"1#系统高压", 283, Encoding::Tenths, 0},
    {"2#系统高压", 284, Encoding::Tenths, 0},
    {"1#系统低压", 285, Encoding::Tenths, 0},
    {"2#系统低压", 286, Encoding::Tenths, 0},
    {"1#系统液管温度", 287, Encoding::Tenths, 0},
    {"2#系统液管温度", 288, Encoding::Tenths, 0},
    {"1#吸气温度", 289, Encoding::Tenths, 0},
    {"2#吸气温度", 290, Encoding::Tenths, 0},
    {"1#系统排气温度", 291, Encoding::Tenths, 0},
    {"2#系统排气温度", 292, Encoding::Tenths, 0},
    {"IF 泵出口温度", 293, Encoding::Tenths, 0},
    {"通道压差", 295, Encoding::Tenths, 0},
    {"%d#外扩温度", 298, Encoding::Tenths, 6},
    {"%d#外扩湿度", 316, Encoding::Tenths, 6},
    {"内风机", 512, Encoding::State, 0},
    {"1#压缩机", 513, Encoding::State, 0},
    {"2#压缩机", 514, Encoding::State, 0},
    {"1#电加热", 515, Encoding::State, 0},
    {"2#电加热", 516, Encoding::State, 0},
    {"电极加湿", 518, Encoding::State, 0},
    {"1#外风机(壳管水阀)", 519, Encoding::State, 0},
    {"2#外风机(壳管水阀)", 520, Encoding::State, 0},
    {"IF 室内电磁阀", 523, Encoding::State, 0},
    {"1#IF 室外电磁阀", 524, Encoding::State, 0},
    {"2#IF 室外电磁阀", 525, Encoding::State, 0},
    {"IF 制冷泵", 526, Encoding::State, 0},
    {"红外加湿", 528, Encoding::State, 0},
    {"机组运行状态", 532, Encoding::State, 0},
    {"制冷状态", 537, Encoding::State, 0},
    {"加热状态", 538, Encoding::State, 0},
    {"除湿状态", 539, Encoding::State, 0},
    {"温度设定点", 768, Encoding::Tenths, 0},
    {"温度灵敏度", 769, Encoding::Tenths, 0},
    {"湿度设定点", 770, Encoding::Tenths, 0},
    {"湿度灵敏度", 771, Encoding::Tenths, 0},
    {"高温告警点", 772, Encoding::Tenths, 0},
    {"低温告警点", 773, Encoding::Tenths, 0},
    {"高湿告警点", 774, Encoding::Tenths, 0},
    {"低湿告警点", 775, Encoding::Tenths, 0},
    {"监控开关机", 1024, Encoding::OnOff, 0},
}};

// A record word takes two bytes, so a row lies in one block when its last offset is 2 * (sensors -
// 1) past its first. Registers 298 to 303 must therefore be 10 bytes apart. For a single row both
// sides are the same offset, and what remains is that RecordOffsetOf must be computable at compile
// time.
constexpr bool RowsInReadBlocks() {
    for (const auto& row : kSignalRows) {
        const int last = row.registerNumber + (row.sensors > 0 ? row.sensors - 1 : 0);
        if (RecordOffsetOf(row.registerNumber) + 2 * (last - row.registerNumber) !=
            RecordOffsetOf(last)) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInReadBlocks(), "every signal's register is read, a row's sensors in one block");

SignalDef Signal(std::string key, int registerNumber, Encoding encoding) {
    return SignalDef{std::move(key), static_cast<std::uint16_t>(registerNumber),
                     RecordOffsetOf(registerNumber), encoding};
}

std::vector<SignalDef> BuildSignals() {
    std::vector<SignalDef> signals;
    // Must follow the table when rows or sensors are added; it only saves reallocations and does
    // not limit the list.
    signals.reserve(69);
    for (const auto& row : kSignalRows) {
        if (row.sensors == 0) {
            signals.push_back(Signal(row.keyOrPattern, row.registerNumber, row.encoding));
            continue;
        }
        for (int sensor = 1; sensor <= row.sensors; ++sensor) {
            char key[128] = {};
            // Sensors count from 1 but the first one sits in the row's own register, hence the - 1
            // below: sensor 1 of the 298 row reads 298, sensor 6 reads 303.
            std::snprintf(key, sizeof key, row.keyOrPattern, sensor);
            signals.push_back(Signal(key, row.registerNumber + sensor - 1, row.encoding));
        }
    }
    return signals;
}

}  // namespace

const std::vector<SignalDef>& SnapshotSignals() {
    // Initialisation of a local static is thread-safe and happens on the first call. The vector is
    // const afterwards, so pointers to its elements stay valid.
    static const std::vector<SignalDef> signals = BuildSignals();
    return signals;
}

const SignalDef* FindNumericSignal(const std::string& key) {
    for (const auto& signal : SnapshotSignals()) {
        if (signal.key == key) {
            // The first match settles the search, so a State or OnOff key gives nullptr here
            // without looking further.
            return IsNumeric(signal.encoding) ? &signal : nullptr;
        }
    }
    return nullptr;
}

}  // namespace kt9
