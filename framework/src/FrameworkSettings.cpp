#include "smd/SPModbus.h"

#include "SettingsField.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string>
#include <utility>

// The framework's own settings live under "frameworkSetting" in the object
// the device hands on. A value of the wrong type or out of range is reported
// and the current value kept; InitSetting then answers false.
namespace {

using smd::SettingsField;
using AoSetting = SMDVDevice::BAOSetting;

// The integer line settings as plain ints, so that one table covers them.
struct LineInts {
    int baudRate;
    int dataBits;
    int stopBits;
    int slave;
    int responseTimeoutMs;
};

struct LineIntRow {
    const char* name;
    int LineInts::*value;
    int min;
    int max;
};

constexpr std::array<LineIntRow, 5> kLineInts{{
    {"baudRate", &LineInts::baudRate, 1, INT_MAX},
    {"dataBits", &LineInts::dataBits, 5, 8},
    {"stopBits", &LineInts::stopBits, 1, 2},
    {"slave", &LineInts::slave, 1, 247},
    {"responseTimeoutMs", &LineInts::responseTimeoutMs, 1, INT_MAX},
}};

constexpr std::array<std::pair<const char*, EnumParity>, 3> kParities{{
    {"N", PARITY_NONE},
    {"E", PARITY_EVEN},
    {"O", PARITY_ODD},
}};

constexpr std::array<std::pair<const char*, bool AoSetting::*>, 3> kAoBools{{
    {"absEnabled", &AoSetting::absEnabled},
    {"pctEnabled", &AoSetting::pctEnabled},
    {"periodEnabled", &AoSetting::periodEnabled},
}};

constexpr std::array<std::pair<const char*, float AoSetting::*>, 4> kAoFloats{{
    {"absDelta", &AoSetting::absDelta},
    {"pctDelta", &AoSetting::pctDelta},
    {"periodMinutes", &AoSetting::periodMinutes},
    {"lastValue", &AoSetting::lastValue},
}};

constexpr const char* kAoLastTime = "lastTime";

const char* ParityName(EnumParity parity) {
    for (const auto& [name, value] : kParities) {
        if (value == parity) {
            return name;
        }
    }
    return "?";
}

bool ReadParity(const SettingsField& field, EnumParity& parity) {
    if (field.Value().isString()) {
        for (const auto& [name, value] : kParities) {
            if (field.Value().asString() == name) {
                parity = value;
                return true;
            }
        }
    }
    return field.Report(std::string("expected \"N\", \"E\" or \"O\", keeping ") +
                        ParityName(parity));
}

bool ReadLine(const SettingsField& line, std::string& port, EnumParity& parity, LineInts& ints) {
    if (!line.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& name : line.Value().getMemberNames()) {
        const SettingsField field = line.Member(name);
        if (name == "port") {
            clean = field.ReadText(port) && clean;
        } else if (name == "parity") {
            clean = ReadParity(field, parity) && clean;
        } else {
            const auto row = std::find_if(kLineInts.begin(), kLineInts.end(),
                                          [&name](const LineIntRow& r) { return name == r.name; });
            clean = (row != kLineInts.end() ? field.ReadInt(ints.*row->value, row->min, row->max)
                                            : field.Report("unknown setting, ignored")) &&
                    clean;
        }
    }
    return clean;
}

bool ReadAoFields(const SettingsField& entry, AoSetting& setting) {
    bool clean = true;
    for (const std::string& name : entry.Value().getMemberNames()) {
        const SettingsField field = entry.Member(name);
        bool known = false;
        for (const auto& [fieldName, member] : kAoBools) {
            if (name == fieldName) {
                known = true;
                clean = field.ReadBool(setting.*member) && clean;
            }
        }
        for (const auto& [fieldName, member] : kAoFloats) {
            if (name == fieldName) {
                known = true;
                clean = field.ReadFloat(setting.*member) && clean;
            }
        }
        if (name == kAoLastTime) {
            known = true;
            clean = field.ReadUInt32(setting.lastTime) && clean;
        }
        if (!known) {
            clean = field.Report("unknown setting, ignored") && clean;
        }
    }
    return clean;
}

// Signal id -> report setting. A listed id starts from its current setting
// (all off and zero for a new id), so left-out fields keep their values.
bool ReadAoSettings(const SettingsField& section, std::map<std::string, AoSetting>& settings) {
    if (!section.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& signalId : section.Value().getMemberNames()) {
        const SettingsField entry = section.Member(signalId);
        if (!entry.ExpectObject()) {
            clean = false;
            continue;
        }
        const auto found = settings.find(signalId);
        AoSetting setting = found != settings.end() ? found->second : AoSetting{};
        clean = ReadAoFields(entry, setting) && clean;
        settings[signalId] = setting;
    }
    return clean;
}

bool ReadNamed(const SettingsField& field, int& target) {
    return field.ReadInt(target, INT_MIN, INT_MAX);
}

bool ReadNamed(const SettingsField& field, float& target) {
    return field.ReadFloat(target);
}

// Item key -> level or value; a bad value adds no entry.
template <typename T>
bool ReadNamedValues(const SettingsField& section, std::map<std::string, T>& values) {
    if (!section.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& key : section.Value().getMemberNames()) {
        const auto found = values.find(key);
        T value = found != values.end() ? found->second : T{};
        if (ReadNamed(section.Member(key), value)) {
            values[key] = value;
        } else {
            clean = false;
        }
    }
    return clean;
}

}  // namespace

bool SPModbus::InitSetting(const Json::Value& settings) {
    if (!settings.isObject() || settings["frameworkSetting"].isNull()) {
        return true;
    }
    const SettingsField root(settings["frameworkSetting"], "frameworkSetting");
    if (!root.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& section : root.Value().getMemberNames()) {
        const SettingsField field = root.Member(section);
        if (section == "line") {
            LineInts ints{baudRate_, dataBits_, stopBits_, slave_, responseTimeoutMs_};
            clean = ReadLine(field, port_, parity_, ints) && clean;
            baudRate_ = ints.baudRate;
            dataBits_ = ints.dataBits;
            stopBits_ = ints.stopBits;
            slave_ = static_cast<std::uint8_t>(ints.slave);
            responseTimeoutMs_ = ints.responseTimeoutMs;
        } else if (section == "aoSetting") {
            clean = ReadAoSettings(field, aoSettings_) && clean;
        } else if (section == "levelMap") {
            clean = ReadNamedValues(field, levelMap_) && clean;
        } else if (section == "valueMap") {
            clean = ReadNamedValues(field, valueMap_) && clean;
        } else {
            clean = field.Report("unknown setting, ignored") && clean;
        }
    }
    return clean;
}
