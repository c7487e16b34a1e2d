/*
 * Reads the JSON under "frameworkSetting" into plain values through one reader per section, and
 * collects problems instead of stopping at the first. The readers walk the keys that are present,
 * so a key left out keeps its current value. They write through Targets, which lets two callers
 * share them: SPModbus::InitSetting works on the device's maps and a copy of its line members that
 * it stores back, while FrameworkSettingProblems uses scratch values and returns only the
 * problems.
 */
#include "smd/FrameworkSettingsCheck.h"
#include "smd/SPModbus.h"

#include "SettingsField.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The framework's own settings live under "frameworkSetting" in the object
// the device hands on. A value of the wrong type or out of range is reported
// and the current value kept; InitSetting then answers false.
namespace {

using smd::SettingsField;
using smd::SettingsProblem;
using AoSetting = SMDVDevice::BAOSetting;
using Rs485Mode = SMDSPDevice::Rs485Mode;
using Rs485Settings = SMDSPDevice::Rs485Settings;

// Everything "line" may set, so that the reader needs no device.
struct LineValues {
    // Both callers fill this struct by position, so a field added or moved here must be added or
    // moved in their initialisers too.
    std::string port;
    EnumParity parity;
    int baudRate;
    int dataBits;
    int stopBits;
    // An int, although the device keeps a byte, so that it fits the IntRow table like the other
    // numbers.
    int slave;
    int responseTimeoutMs;
    int retries;
    bool echo;
    Rs485Settings rs485;
};

// What the settings may change: the device's members, or scratch copies.
struct Targets {
    // In both callers this is a copy, but the maps may be the device's own, and then a change to
    // them counts at once.
    LineValues& line;
    std::map<std::string, AoSetting>& aoSettings;
    std::map<std::string, int>& levelMap;
    std::map<std::string, float>& valueMap;
};

// One integer setting: its key, the member it fills and the limits passed to ReadInt. The member
// pointer lets ReadIntRow serve both LineValues and Rs485Settings.
template <typename Owner>
struct IntRow {
    const char* name;
    int Owner::*value;
    int min;
    int max;
};

// Retries beyond a few only stretch a dead line's cycle; the kernel caps the
// RS-485 delays at 100 ms.
constexpr std::array<IntRow<LineValues>, 6> kLineInts{{
    {"baudRate", &LineValues::baudRate, 1, INT_MAX},
    {"dataBits", &LineValues::dataBits, 5, 8},
    {"stopBits", &LineValues::stopBits, 1, 2},
    {"slave", &LineValues::slave, 1, 247},
    {"responseTimeoutMs", &LineValues::responseTimeoutMs, 1, INT_MAX},
    {"retries", &LineValues::retries, 0, 10},
}};

constexpr std::array<IntRow<Rs485Settings>, 2> kRs485Ints{{
    {"delayBeforeMs", &Rs485Settings::delayBeforeMs, 0, 100},
    {"delayAfterMs", &Rs485Settings::delayAfterMs, 0, 100},
}};

// Matched without regard to case; the first name of each value is the one
// reports show.
constexpr std::array<std::pair<const char*, EnumParity>, 6> kParities{{
    {"N", PARITY_NONE},
    {"E", PARITY_EVEN},
    {"O", PARITY_ODD},
    {"none", PARITY_NONE},
    {"even", PARITY_EVEN},
    {"odd", PARITY_ODD},
}};

constexpr std::array<std::pair<const char*, Rs485Mode>, 3> kRs485Modes{{
    {"off", Rs485Mode::Off},
    {"rts-on-send", Rs485Mode::RtsOnSend},
    {"rts-after-send", Rs485Mode::RtsAfterSend},
}};

// ReadAoFields finds its fields through these tables, so a new bool or float field needs only a
// row here. Without one its key is reported as unknown.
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

// Kept out of the tables because it is the one field of type uint32.
constexpr const char* kAoLastTime = "lastTime";

// Passing both ends of both ranges makes std::equal compare lengths too: "Even" matches "even",
// but "ev" does not. The casts are needed because std::tolower is undefined for negative char
// values.
bool SameLetters(const std::string& text, const char* name) {
    return std::equal(text.begin(), text.end(), name, name + std::char_traits<char>::length(name),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Reads one of `names` (matched without regard to case) into `target`.
template <typename T, std::size_t N>
bool ReadName(const SettingsField& field, const std::array<std::pair<const char*, T>, N>& names,
              const char* expected, T& target) {
    // A value that is not a string skips the search and is reported like an unknown name.
    if (field.Value().isString()) {
        for (const auto& [name, value] : names) {
            if (SameLetters(field.Value().asString(), name)) {
                target = value;
                return true;
            }
        }
    }
    // Finds the name to show for the value being kept. With PARITY_EVEN in target the search stops
    // at "E" and never reaches "even", so the short names must stay first in kParities. The
    // question mark remains only if no row has the value.
    const char* current = "?";
    for (const auto& [name, value] : names) {
        if (value == target) {
            current = name;
            break;
        }
    }
    return field.Report(std::string("expected ") + expected + ", keeping " + current);
}

template <typename Owner, std::size_t N>
bool ReadIntRow(const SettingsField& field, const std::string& name,
                const std::array<IntRow<Owner>, N>& rows, Owner& owner) {
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&name](const IntRow<Owner>& r) { return name == r.name; });
    // The arrow binds tighter than the member access, so this is owner.*(row->value) and ReadInt
    // gets the member itself to write to.
    return row != rows.end() ? field.ReadInt(owner.*row->value, row->min, row->max)
                             : field.Report("unknown setting, ignored");
}

bool ReadRs485(const SettingsField& section, Rs485Settings& rs485) {
    if (!section.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& name : section.Value().getMemberNames()) {
        const SettingsField field = section.Member(name);
        // The read stands left of && so that it runs even after an earlier failure. Swapped, a
        // delayAfterMs of 500 would fail and the delayBeforeMs after it would be skipped without a
        // word.
        clean =
            (name == "mode" ? ReadName(field, kRs485Modes,
                                       R"("off", "rts-on-send" or "rts-after-send")", rs485.mode)
                            : ReadIntRow(field, name, kRs485Ints, rs485)) &&
            clean;
    }
    return clean;
}

bool ReadLine(const SettingsField& section, LineValues& line) {
    if (!section.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& name : section.Value().getMemberNames()) {
        const SettingsField field = section.Member(name);
        bool read = false;
        if (name == "port") {
            read = field.ReadText(line.port);
        } else if (name == "parity") {
            read = ReadName(field, kParities, R"("N", "E" or "O", or "none", "even" or "odd")",
                            line.parity);
        } else if (name == "echo") {
            read = field.ReadBool(line.echo);
        } else if (name == "rs485") {
            read = ReadRs485(field, line.rs485);
        } else {
            // Keys not handled above must be rows of kLineInts; ReadIntRow reports the rest as
            // unknown.
            read = ReadIntRow(field, name, kLineInts, line);
        }
        clean = read && clean;
    }
    return clean;
}

// The caller must have checked that entry is an object, as ReadAoSettings does.
bool ReadAoFields(const SettingsField& entry, AoSetting& setting) {
    bool clean = true;
    for (const std::string& name : entry.Value().getMemberNames()) {
        const SettingsField field = entry.Member(name);
        // Set when the name matches, whether or not the value is good, so that a bad value is not
        // reported a second time as an unknown setting.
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
        // An entry that is not an object leaves the map untouched for that id, and the remaining
        // ids are still read.
        if (!entry.ExpectObject()) {
            clean = false;
            continue;
        }
        const auto found = settings.find(signalId);
        AoSetting setting = found != settings.end() ? found->second : AoSetting{};
        clean = ReadAoFields(entry, setting) && clean;
        // Stored even if a field was bad, so the good ones count. For a new id, absEnabled true
        // with a text as absDelta gives an entry that is enabled with delta 0.
        settings[signalId] = setting;
    }
    return clean;
}

// The overloads let ReadNamedValues pick the reader by its map's value type. Levels may take the
// whole int range.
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
        // Works on a copy, so a failed read also leaves an existing entry as it was.
        if (ReadNamed(section.Member(key), value)) {
            values[key] = value;
        } else {
            clean = false;
        }
    }
    return clean;
}

bool ReadFrameworkSettings(const Json::Value& settings, const Targets& targets,
                           std::vector<SettingsProblem>& problems) {
    // The type is tested first because looking up a key is valid only on an object or null. A
    // missing key reads as null here, so both a missing and an explicit null "frameworkSetting"
    // mean nothing to change, which is a success.
    if (!settings.isObject() || settings["frameworkSetting"].isNull()) {
        return true;
    }
    const SettingsField root(settings["frameworkSetting"], "frameworkSetting", problems);
    if (!root.ExpectObject()) {
        return false;
    }
    bool clean = true;
    for (const std::string& section : root.Value().getMemberNames()) {
        const SettingsField field = root.Member(section);
        if (section == "line") {
            clean = ReadLine(field, targets.line) && clean;
        } else if (section == "aoSetting") {
            clean = ReadAoSettings(field, targets.aoSettings) && clean;
        } else if (section == "levelMap") {
            clean = ReadNamedValues(field, targets.levelMap) && clean;
        } else if (section == "valueMap") {
            clean = ReadNamedValues(field, targets.valueMap) && clean;
        } else {
            clean = field.Report("unknown setting, ignored") && clean;
        }
    }
    return clean;
}

}  // namespace

namespace smd {

std::vector<SettingsProblem> FrameworkSettingProblems(const Json::Value& settings) {
    // A new device's values: they show in the problems as the ones kept.
    const SMDSPDevice::LineSettings defaults;
    // LineSettings has no slave address, so the starting value of SPModbus::slave_ is repeated
    // here and must follow it.
    constexpr int kNewDeviceSlave = 1;
    LineValues line{
        defaults.port,     defaults.parity, defaults.baudRate,          defaults.dataBits,
        defaults.stopBits, kNewDeviceSlave, defaults.responseTimeoutMs, defaults.retries,
        defaults.echo,     defaults.rs485};
    std::map<std::string, AoSetting> aoSettings;
    std::map<std::string, int> levelMap;
    std::map<std::string, float> valueMap;
    std::vector<SettingsProblem> problems;
    // The returned bool is not needed, as the list tells the caller what failed.
    ReadFrameworkSettings(settings, Targets{line, aoSettings, levelMap, valueMap}, problems);
    return problems;
}

}  // namespace smd

bool SPModbus::InitSetting(const Json::Value& settings) {
    // Starts from the current members, so that storing everything back below leaves settings that
    // were not given as they are.
    LineValues line{port_,    parity_, baudRate_, dataBits_, stopBits_, slave_, responseTimeoutMs_,
                    retries_, echo_,   rs485_};
    std::vector<SettingsProblem> problems;
    const bool clean =
        ReadFrameworkSettings(settings, Targets{line, aoSettings_, levelMap_, valueMap_}, problems);
    // Done even when clean is false: with a bad baudRate and a good port, the port is taken and
    // the old rate stays.
    port_ = line.port;
    parity_ = line.parity;
    baudRate_ = line.baudRate;
    dataBits_ = line.dataBits;
    stopBits_ = line.stopBits;
    // The cast loses nothing: a slave that was read lies within 1 to 247, and otherwise this is
    // the device's own byte coming back.
    slave_ = static_cast<std::uint8_t>(line.slave);
    responseTimeoutMs_ = line.responseTimeoutMs;
    retries_ = line.retries;
    echo_ = line.echo;
    rs485_ = line.rs485;
    for (const SettingsProblem& problem : problems) {
        // One insertion per line, so that lines of other threads cannot cut in.
        std::cerr << (problem.path + ": " + problem.problem + "\n") << std::flush;
    }
    return clean;
}
