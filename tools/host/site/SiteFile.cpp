/*
 * Reads a site's YAML file into a Site and a list of problems, going on after a problem where it
 * can so that one pass finds many. Read walks the root mapping, ReadLine a line and ReadUnit a
 * unit. A line's keys are collected first and its units read last, because checks on a unit need
 * the line's port and settings, wherever those stand in the file. Names, ports and slave addresses
 * already taken are kept in maps, so that a second use can be reported with the first. A
 * SiteReader serves for one Read, which moves the result out.
 */
#include "tools/host/site/SiteFile.h"

#include "tools/host/Settings.h"
#include "tools/host/site/FrameworkLine.h"
#include "tools/host/site/RegisterRanges.h"
#include "tools/host/site/UnitLineMatch.h"
#include "tools/host/site/YamlToJson.h"
#include "tools/sim/Scenario.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace kt9::host {
namespace {

namespace fs = std::filesystem;

// Ties a key of a line to the SiteLine member it sets; both bounds are allowed values. ReadLine
// looks keys up in the table below, so another such number needs only a row there.
struct LineInt {
    const char* key;
    int SiteLine::*value;
    int min;
    int max;
};

// A minute's gap is already far beyond any bus; a unit is tried at least
// once in a while.
constexpr std::array<LineInt, 3> kLineInts{{
    {"gapMs", &SiteLine::gapMs, 0, 60000},
    {"downAfter", &SiteLine::downAfter, 1, 1000},
    {"retryEvery", &SiteLine::retryEvery, 1, 100000},
}};

// The addresses Modbus gives to single slaves; 0 is its broadcast address and names no unit.
constexpr int kMinSlave = 1;
constexpr int kMaxSlave = 247;
// The largest 32-bit unsigned value, so a number within it survives the cast in ReadDataId. It is
// a long long because an int could not hold it.
constexpr long long kMaxDataId = 4294967295LL;

int LineOf(const YAML::Node& node) {
    return std::max(0, node.Mark().line + 1);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsName(const std::string& text) {
    // Compares ASCII ranges, so the result does not depend on the locale. A ":" is refused too,
    // which keeps the name apart from the register in a write's UNIT:REG=VALUE.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// The line of the key at `path` ("rs485.mode") under `map`; as deep as it
// can be followed, else the map's own.
int LineOfPath(const YAML::Node& map, const std::string& path) {
    int line = LineOf(map);
    YAML::Node current = map;
    std::size_t begin = 0;
    // For "rs485.mode" the first round finds "rs485", notes its line and steps into its value with
    // begin at 6; the second finds "mode" and sets begin to 11, past the size of 10, which ends
    // the loop. A key that is not found leaves the line of the last one that was.
    while (begin <= path.size() && current.IsMap()) {
        const auto end = std::min(path.find('.', begin), path.size());
        const std::string key = path.substr(begin, end - begin);
        const auto entry = std::find_if(current.begin(), current.end(), [&key](const auto& e) {
            return e.first.IsScalar() && e.first.Scalar() == key;
        });
        if (entry == current.end()) {
            break;
        }
        line = LineOf(entry->first);
        // Assigning a node would overwrite the one it refers to; reset rebinds.
        current.reset(entry->second);
        begin = end + 1;
    }
    return line;
}

// Absolute and without "." and ".." parts or a trailing "/".
fs::path Normal(const fs::path& path) {
    // "/plant/./ini/" becomes "/plant/ini/", which has no file name, so its parent "/plant/ini" is
    // returned. Equal paths thus get equal text, which the comparison of ports relies on. Symbolic
    // links are not followed.
    fs::path normal = fs::absolute(path).lexically_normal();
    return normal.has_filename() || !normal.has_parent_path() ? normal : normal.parent_path();
}

using Entry = std::pair<YAML::Node, YAML::Node>;

class SiteReader {
public:
    // Problems name the file as the caller wrote it, while the site holds its absolute path. The
    // file's directory is the base for the relative paths in it.
    explicit SiteReader(const std::string& file)
        : shownFile_(file), dir_(Normal(file).parent_path()) {
        read_.site.file = Normal(file).string();
    }

    SiteRead Read();

private:
    // The first unit on a line to take a slave address and where it says so, for the message about
    // a second one.
    struct SlaveUse {
        std::string unit;
        int line;
    };

    // Only records the problem; whether reading goes on is up to the caller. Problems stand in the
    // order they are found, which need not be that of their lines.
    void Problem(int line, std::string reason) {
        read_.problems.push_back(SiteProblem{shownFile_, line, std::move(reason)});
    }
    void Problem(const YAML::Node& node, std::string reason) {
        Problem(LineOf(node), std::move(reason));
    }

    std::vector<Entry> Entries(const YAML::Node& map);
    bool ReadName(const YAML::Node& value, const char* key, std::string& target);
    bool ReadInt(const YAML::Node& value, const char* key, long long min, long long max,
                 long long& target);
    std::optional<fs::path> ReadPath(const YAML::Node& value, const char* key);
    void ReadLine(const YAML::Node& node, int index);
    std::optional<FrameworkLine> ReadLineSettings(const YAML::Node& node,
                                                  const Json::Value& framework, SiteLine& line);
    void ReadUnit(const YAML::Node& node, SiteLine& line, const std::optional<FrameworkLine>& wire,
                  std::map<int, SlaveUse>& slaves);
    std::optional<fs::path> ReadFile(const YAML::Node& value, const char* key);

    // Readers of a unit's keys: each takes a sound value into the unit, or
    // reports why not.
    using UnitKeyReader = bool (SiteReader::*)(const YAML::Node& value, const SiteLine& line,
                                               SiteUnit& unit);
    struct UnitKey {
        const char* key;
        UnitKeyReader read;
    };
    bool ReadUnitName(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadSlave(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadSettings(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadDataId(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadConfigDir(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadScenario(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    bool ReadWritable(const YAML::Node& value, const SiteLine& line, SiteUnit& unit);
    static const std::array<UnitKey, 7> kUnitKeys;

    void MatchSettings(const YAML::Node& value, const SiteUnit& unit, const FrameworkLine& wire);

    const std::string shownFile_;
    const fs::path dir_;
    SiteRead read_;
    std::map<std::string, int> lineNames_;  // name -> line in the file
    std::map<std::string, int> unitNames_;
    // Holds real ports only: "sim" is never entered, so several lines may be simulated.
    std::map<std::string, std::string> ports_;  // port -> name of its line
};

// Readers run in the order of the keys in the file, not of this table, so none may count on
// another key of the unit having been read.
const std::array<SiteReader::UnitKey, 7> SiteReader::kUnitKeys{{
    {"name", &SiteReader::ReadUnitName},
    {"slave", &SiteReader::ReadSlave},
    {"settings", &SiteReader::ReadSettings},
    {"dataId", &SiteReader::ReadDataId},
    {"configDir", &SiteReader::ReadConfigDir},
    {"scenario", &SiteReader::ReadScenario},
    {"writable", &SiteReader::ReadWritable},
}};

// The entries of a mapping, each key once.
std::vector<Entry> SiteReader::Entries(const YAML::Node& map) {
    std::vector<Entry> entries;
    std::map<std::string, int> seen;  // key -> line of its first occurrence
    for (const auto& entry : map) {
        if (!entry.first.IsScalar()) {
            Problem(entry.first, "a key must be a name, not a list or mapping");
            continue;
        }
        // emplace leaves an existing entry alone, so a repeated key is reported with the line of
        // its first occurrence. The first value counts and the repeats are dropped.
        const auto [first, added] = seen.emplace(entry.first.Scalar(), LineOf(entry.first));
        if (!added) {
            Problem(entry.first, Quoted(entry.first.Scalar()) + " is repeated (first on line " +
                                     std::to_string(first->second) + ")");
            continue;
        }
        entries.emplace_back(entry.first, entry.second);
    }
    return entries;
}

bool SiteReader::ReadName(const YAML::Node& value, const char* key, std::string& target) {
    if (!value.IsScalar() || !IsName(value.Scalar())) {
        Problem(value, std::string(key) + ": expected a name of letters, digits, \"_\" and \"-\"" +
                           (value.IsScalar() ? ", not " + Quoted(value.Scalar()) : ""));
        return false;
    }
    // Set only for a sound name; otherwise the target keeps what it had, such as a line's default
    // name.
    target = value.Scalar();
    return true;
}

bool SiteReader::ReadInt(const YAML::Node& value, const char* key, long long min, long long max,
                         long long& target) {
    const Json::Value number = YamlToJson(value);
    // isInt64 is asked first because asInt64 throws on a value it cannot convert. On failure the
    // target stays as it was.
    if (!number.isInt64() || number.asInt64() < min || number.asInt64() > max) {
        Problem(value, std::string(key) + ": expected a whole number from " + std::to_string(min) +
                           " to " + std::to_string(max) +
                           (value.IsScalar() ? ", not " + Quoted(value.Scalar()) : ""));
        return false;
    }
    target = number.asInt64();
    return true;
}

std::optional<fs::path> SiteReader::ReadPath(const YAML::Node& value, const char* key) {
    if (!value.IsScalar() || value.Scalar().empty()) {
        Problem(value, std::string(key) + ": expected a path");
        return std::nullopt;
    }
    // A relative path is taken from the site file's directory: in a site in /plant, "ini/a.json"
    // gives "/plant/ini/a.json". Joining with an absolute path yields that path itself. Whether
    // anything exists there is left to the callers.
    return Normal(dir_ / value.Scalar());
}

SiteRead SiteReader::Read() {
    YAML::Node root;
    try {
        root = YAML::LoadFile(read_.site.file);
    } catch (const YAML::BadFile&) {
        Problem(0, "cannot read the site file");
        return std::move(read_);
    } catch (const YAML::ParserException& error) {
        // The parser's mark counts from 0, and problems count from 1.
        Problem(error.mark.line + 1, "not YAML: " + error.msg);
        return std::move(read_);
    }
    // An empty file loads as a null node and ends here too; having no place, it is reported for
    // the file as a whole.
    if (!root.IsMap()) {
        Problem(root, "expected a mapping with \"site\" and \"lines\"");
        return std::move(read_);
    }
    // True as soon as the key is there, even with a bad value: ReadName has reported that already,
    // and "no site" would be wrong on top.
    bool named = false;
    // Empty means the key is missing, which is a different problem from a key without a list.
    std::optional<YAML::Node> lines;
    for (const auto& [key, value] : Entries(root)) {
        if (key.Scalar() == "site") {
            named = true;
            ReadName(value, "site", read_.site.name);
        } else if (key.Scalar() == "lines") {
            lines.emplace(value);
        } else {
            Problem(key, "unknown key " + Quoted(key.Scalar()));
        }
    }
    if (!named) {
        Problem(root, "no \"site\": the site's name");
    }
    if (!lines) {
        Problem(root, "no \"lines\"");
    } else if (!lines->IsSequence() || lines->size() == 0) {
        Problem(*lines, "lines: expected a list of lines");
    } else {
        for (std::size_t i = 0; i < lines->size(); ++i) {
            ReadLine((*lines)[i], static_cast<int>(i));
        }
    }
    // A member is not moved by a plain return, so the move is spelled out; the reader is spent
    // afterwards.
    return std::move(read_);
}

void SiteReader::ReadLine(const YAML::Node& node, int index) {
    if (!node.IsMap()) {
        Problem(node, "expected a line: a mapping with port and units");
        return;
    }
    SiteLine line;
    line.sourceLine = LineOf(node);
    // The default counts from 1, so the first entry is "line1". It goes through the same check for
    // duplicates as a given name.
    line.name = "line" + std::to_string(index + 1);
    // Where a clash of names is reported: at the name if one is given, else at the start of the
    // line's entry.
    int nameLine = line.sourceLine;
    // Kept until all keys are read, since "units" may stand before "port" in the file.
    std::optional<YAML::Node> units;
    Json::Value framework(Json::objectValue);
    for (const auto& [key, value] : Entries(node)) {
        const std::string& name = key.Scalar();
        const auto row = std::find_if(kLineInts.begin(), kLineInts.end(),
                                      [&name](const LineInt& r) { return name == r.key; });
        long long number = 0;
        if (name == "name") {
            ReadName(value, "name", line.name);
            nameLine = LineOf(value);
        } else if (row != kLineInts.end()) {
            if (ReadInt(value, row->key, row->min, row->max, number)) {
                // The bounds in kLineInts fit an int, so the cast loses nothing.
                line.*row->value = static_cast<int>(number);
            }
        } else if (name == "units") {
            units.emplace(value);
        } else if (name == "slave") {
            // Refused here, as otherwise it would go on to the framework's reader, which takes a
            // slave address from the line object.
            Problem(key, "slave: set on each unit, not on the line");
        } else {
            // Any other key is passed on for ReadFrameworkLine to judge by its own rules.
            framework[name] = YamlToJson(value);
        }
    }
    const auto [taken, added] = lineNames_.emplace(line.name, nameLine);
    if (!added) {
        Problem(nameLine, "name: " + Quoted(line.name) + " is taken by the line on line " +
                              std::to_string(taken->second));
    }
    // Has to come before the units: ReadScenario looks at the port this sets, and ReadUnit
    // compares settings with the result.
    const std::optional<FrameworkLine> wire = ReadLineSettings(node, framework, line);

    // Made anew for each line, so units on different lines may share an address, while unitNames_
    // covers the whole site.
    std::map<int, SlaveUse> slaves;
    if (!units) {
        Problem(node, "no \"units\": a line needs at least one unit");
    } else if (!units->IsSequence() || units->size() == 0) {
        Problem(*units, "units: expected a list of units");
    } else {
        for (const auto& unit : *units) {
            ReadUnit(unit, line, wire, slaves);
        }
    }
    // The line is added even when it has problems, so a check can still go on to its units.
    read_.site.lines.push_back(std::move(line));
}

// The keys the framework reads, by its rules; the line as the units see it,
// when all of them are sound. The port alone is enough for the units' checks
// that depend on it.
std::optional<FrameworkLine> SiteReader::ReadLineSettings(const YAML::Node& node,
                                                          const Json::Value& framework,
                                                          SiteLine& line) {
    FrameworkLine wire;
    const auto problems = ReadFrameworkLine(framework, wire);
    for (const auto& problem : problems) {
        Problem(LineOfPath(node, problem.path), problem.path + ": " + problem.reason);
    }
    const Json::Value& port = framework["port"];
    if (port.isNull()) {
        Problem(node, "no \"port\": a serial device or \"sim\"");
    } else if (port.isString() && port.asString().empty()) {
        Problem(LineOfPath(node, "port"), "port: expected a serial device or \"sim\"");
    } else if (port.isString()) {
        // Set even when other keys are bad, so that ReadScenario can still tell a simulated line
        // from a real one.
        line.settings.port = port.asString();
        // Asked before the path is made absolute: "sim" would otherwise become a file in the
        // site's directory and no longer match kSimPort.
        if (!line.Simulated()) {
            line.settings.port = Normal(dir_ / line.settings.port).string();
            // Compares normalized paths, so "/dev/ttyS0" and "/dev/./ttyS0" count as the same
            // port.
            const auto [other, added] = ports_.emplace(line.settings.port, line.name);
            if (!added) {
                Problem(LineOfPath(node, "port"),
                        "port: " + line.settings.port + " is also the port of line " +
                            Quoted(other->second) + ": a port carries one line");
            }
        }
    }
    if (!problems.empty() || line.settings.port.empty()) {
        return std::nullopt;
    }
    // The framework's values hold the port as written; without this step the next assignment would
    // put that text over the absolute path.
    wire.settings.port = line.settings.port;
    line.settings = wire.settings;
    return wire;
}

void SiteReader::ReadUnit(const YAML::Node& node, SiteLine& line,
                          const std::optional<FrameworkLine>& wire,
                          std::map<int, SlaveUse>& slaves) {
    if (!node.IsMap()) {
        Problem(node, "expected a unit: a mapping with name, slave and settings");
        return;
    }
    SiteUnit unit;
    unit.sourceLine = LineOf(node);
    // The site file's directory serves unless a sound "configDir" replaces it.
    unit.configDir = dir_.string();
    std::map<std::string, YAML::Node> read;  // key -> its value, for the keys read well
    // All keys present, sound or not, while `read` has only the sound ones. A bad "slave" is thus
    // not also reported as missing, and the checks below skip it.
    std::set<std::string> given;
    for (const auto& entry : Entries(node)) {
        given.insert(entry.first.Scalar());
        const std::string& key = entry.first.Scalar();
        const auto row = std::find_if(kUnitKeys.begin(), kUnitKeys.end(),
                                      [&key](const UnitKey& r) { return key == r.key; });
        if (row == kUnitKeys.end()) {
            Problem(entry.first, "unknown key " + Quoted(key));
        } else if ((this->*row->read)(entry.second, line, unit)) {
            read.emplace(key, entry.second);
        }
    }
    for (const char* required : {"name", "slave", "settings"}) {
        if (given.count(required) == 0) {
            Problem(node, std::string("no ") + Quoted(required) + " for the unit");
        }
    }
    // Only a sound name is entered; a bad one would leave the default empty name to clash with the
    // next. Asking count first also matters because operator[] adds a missing key.
    if (read.count("name") != 0) {
        const auto [taken, added] = unitNames_.emplace(unit.name, LineOf(read["name"]));
        if (!added) {
            Problem(read["name"], "name: " + Quoted(unit.name) + " is taken by the unit on line " +
                                      std::to_string(taken->second));
        }
    }
    if (read.count("slave") != 0) {
        // If two units on the line both say 3, the first stays in the map and the second is
        // reported with the first one's name and line.
        const auto [other, added] =
            slaves.emplace(unit.slave, SlaveUse{unit.name, LineOf(read["slave"])});
        if (!added) {
            Problem(read["slave"], "slave: " + std::to_string(unit.slave) + " is also unit " +
                                       Quoted(other->second.unit) + "'s (line " +
                                       std::to_string(other->second.line) +
                                       "): units on one line need their own addresses");
        }
    }
    // `wire` is empty when the line's own settings have problems; comparing with them would only
    // bring further complaints about the same cause.
    if (read.count("settings") != 0 && read.count("slave") != 0 && wire) {
        // A copy for this unit: the line's settings with the unit's slave address, since a
        // settings file can state both.
        FrameworkLine unitWire = *wire;
        unitWire.slave = unit.slave;
        MatchSettings(read["settings"], unit, unitWire);
    }
    // Added despite problems, with the defaults left in place for what could not be read.
    line.units.push_back(std::move(unit));
}

bool SiteReader::ReadUnitName(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    return ReadName(value, "name", unit.name);
}

bool SiteReader::ReadSlave(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    long long number = 0;
    if (!ReadInt(value, "slave", kMinSlave, kMaxSlave, number)) {
        return false;
    }
    unit.slave = static_cast<int>(number);
    return true;
}

bool SiteReader::ReadDataId(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    long long number = 0;
    if (!ReadInt(value, "dataId", 0, kMaxDataId, number)) {
        return false;
    }
    unit.dataId = static_cast<std::uint32_t>(number);
    return true;
}

std::optional<fs::path> SiteReader::ReadFile(const YAML::Node& value, const char* key) {
    auto path = ReadPath(value, key);
    std::error_code error;
    // The form with an error code returns false instead of throwing, so a path that cannot be
    // examined is reported like a missing file.
    if (path && !fs::is_regular_file(*path, error)) {
        Problem(value, std::string(key) + ": no file " + path->string());
        return std::nullopt;
    }
    return path;
}

bool SiteReader::ReadSettings(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    const auto path = ReadFile(value, "settings");
    if (path) {
        unit.settings = path->string();
    }
    return path.has_value();
}

bool SiteReader::ReadConfigDir(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    const auto path = ReadPath(value, "configDir");
    std::error_code error;
    if (!path || !fs::is_directory(*path, error)) {
        // Without a path ReadPath has already reported the value; a second message would be about
        // the same mistake.
        if (path) {
            Problem(value, "configDir: no directory " + path->string());
        }
        return false;
    }
    unit.configDir = path->string();
    return true;
}

bool SiteReader::ReadScenario(const YAML::Node& value, const SiteLine& line, SiteUnit& unit) {
    // A line whose port could not be read leaves the question open.
    if (!line.settings.port.empty() && !line.Simulated()) {
        Problem(value, "scenario: only a \"sim\" line runs a scenario");
        return false;
    }
    const auto path = ReadFile(value, "scenario");
    if (!path) {
        return false;
    }
    try {
        // Loaded only to find its errors now, with their place in the site file; the result is
        // dropped and the unit keeps the path.
        sim::LoadScenario(path->string());
    } catch (const std::exception& bad) {
        Problem(value, "scenario: " + std::string(bad.what()));
        return false;
    }
    unit.scenario = path->string();
    return true;
}

bool SiteReader::ReadWritable(const YAML::Node& value, const SiteLine& /*line*/, SiteUnit& unit) {
    if (!value.IsSequence()) {
        Problem(value, "writable: expected a list of registers or ranges like 768-790");
        return false;
    }
    // Goes on after a bad item, so each gets its own problem; the sound ranges stay in the unit
    // either way.
    bool good = true;
    for (const auto& item : value) {
        const auto range = item.IsScalar() ? ParseRegisterRange(item.Scalar()) : std::nullopt;
        if (!range) {
            Problem(item, "writable: expected a register from 0 to 65535 or a range like 768-790" +
                              (item.IsScalar() ? ", not " + Quoted(item.Scalar()) : ""));
            good = false;
            continue;
        }
        unit.writable.push_back(*range);
    }
    return good;
}

// The site decides the line: settings that say otherwise would leave the
// reader guessing which one the unit runs with.
void SiteReader::MatchSettings(const YAML::Node& value, const SiteUnit& unit,
                               const FrameworkLine& wire) {
    Json::Value settings;
    try {
        // ReadFile has made sure that the file exists, but its contents can still fail to load.
        settings = LoadSettings(unit.settings);
    } catch (const std::runtime_error& error) {
        Problem(value, "settings: " + std::string(error.what()));
        return;
    }
    for (const auto& disagreement : LineDisagreements(settings, wire)) {
        // One problem per disagreement, placed at the unit's "settings" key; the text names the
        // settings file, as the line number is the site file's.
        Problem(value, "settings: " + unit.settings + ": " + disagreement);
    }
}

}  // namespace

SiteRead ReadSiteFile(const std::string& file) {
    return SiteReader(file).Read();
}

std::string SiteProblemText(const SiteProblem& problem) {
    return problem.file + (problem.line > 0 ? ":" + std::to_string(problem.line) : "") + ": " +
           problem.reason;
}

}  // namespace kt9::host
