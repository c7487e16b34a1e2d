/*
 * Turns a list of scan answers into a site file and a settings file beside it. WriteSiteSkeleton
 * derives the site name from the file name, writes the settings file if none exists, then writes
 * the text that SiteSkeletonText builds. That text groups the answers by port: LineSetting picks
 * one setting per port, and EmitLine writes the line with the units that match it. The steps share
 * no state beyond the YAML emitter, so the order of the calls on it is the order of the text.
 */
#include "tools/host/site/SiteSkeleton.h"

#include "tools/host/site/FrameworkLine.h"

#include <json/writer.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <tuple>

namespace kt9::host {
namespace {

namespace fs = std::filesystem;

// Leaves out port and slave, so units at different addresses compare equal when they could share a
// line.
auto Setting(const FoundUnit& unit) {
    return std::make_tuple(unit.baudRate, unit.parity, unit.dataBits, unit.stopBits);
}

std::string SettingText(const FoundUnit& unit) {
    return std::to_string(unit.baudRate) + " " + std::to_string(unit.dataBits) +
           ParityLetter(unit.parity) + std::to_string(unit.stopBits);
}

// The setting most units of `port` answered at; the first one on a tie.
FoundUnit LineSetting(const std::vector<FoundUnit>& found, const std::string& port) {
    const FoundUnit* best = nullptr;
    long bestCount = 0;
    for (const auto& unit : found) {
        if (unit.port != port) {
            continue;
        }
        // Counts entries of `found`, not distinct slaves, so a slave listed twice at one setting
        // counts twice.
        const long count = std::count_if(found.begin(), found.end(), [&unit](const FoundUnit& u) {
            return u.port == unit.port && Setting(u) == Setting(unit);
        });
        // Strictly greater keeps the earliest on a tie. Counts of 1, 2, 2 for answers at 9600,
        // 19200, 19200 select the second entry.
        if (count > bestCount) {
            best = &unit;
            bestCount = count;
        }
    }
    // `port` must occur in `found`, or `best` is still null here; SiteSkeletonText passes only
    // ports it collected from the same list.
    return *best;
}

void EmitLine(YAML::Emitter& out, int index, const FoundUnit& setting,
              const std::vector<FoundUnit>& found, const std::string& settings,
              const std::string& configDir) {
    const std::string name = "line" + std::to_string(index);
    out << YAML::BeginMap;
    out << YAML::Key << "name" << YAML::Value << name;
    // Quoted so that YamlToJson keeps it as text even if it reads like a number or a boolean.
    out << YAML::Key << "port" << YAML::Value << YAML::DoubleQuoted << setting.port;
    out << YAML::Key << "baudRate" << YAML::Value << setting.baudRate;
    out << YAML::Key << "parity" << YAML::Value << ParityLetter(setting.parity);
    out << YAML::Key << "dataBits" << YAML::Value << setting.dataBits;
    out << YAML::Key << "stopBits" << YAML::Value << setting.stopBits;
    out << YAML::Key << "units" << YAML::Value << YAML::BeginSeq;
    std::set<int> slaves;
    for (const auto& unit : found) {
        // The insert both tests and claims the slave: once a unit is written, later entries for
        // that slave on this port are skipped.
        if (unit.port != setting.port || !slaves.insert(unit.slave).second) {
            continue;
        }
        if (Setting(unit) != Setting(setting)) {
            out << YAML::Comment("slave " + std::to_string(unit.slave) + " answered at " +
                                 SettingText(unit) + ", not at the line's " + SettingText(setting));
            // Gives the claim back, so that a later entry for the same slave at the line's setting
            // can still be written as a unit.
            slaves.erase(unit.slave);
            continue;
        }
        out << YAML::BeginMap;
        out << YAML::Key << "name" << YAML::Value << name + "-" + std::to_string(unit.slave);
        out << YAML::Key << "slave" << YAML::Value << unit.slave;
        out << YAML::Key << "settings" << YAML::Value << YAML::DoubleQuoted << settings;
        if (!configDir.empty()) {
            out << YAML::Key << "configDir" << YAML::Value << YAML::DoubleQuoted << configDir;
        }
        out << YAML::EndMap;
    }
    out << YAML::EndSeq << YAML::EndMap;
}

// The file's stem with what a site name cannot hold made "-".
std::string SiteName(const fs::path& file) {
    std::string name = file.stem().string();
    for (char& c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Works byte by byte: "hall 2.yaml" has the stem "hall 2" and gives "hall-2", while a
        // multi-byte character becomes several dashes.
        c = keep ? c : '-';
    }
    return name.empty() ? "site" : name;
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    // Closing flushes the buffer, so a write that fails only then is still seen by the check
    // below.
    stream.close();
    if (!stream) {
        throw std::runtime_error(file.string() + ": cannot write the file");
    }
}

}  // namespace

std::string SiteSkeletonText(const std::string& siteName, const std::vector<FoundUnit>& found,
                             const std::string& settings, const std::string& configDir) {
    YAML::Emitter out;
    out << YAML::Comment("Units found by a scan: one line per port, one unit per slave.");
    out << YAML::BeginMap;
    out << YAML::Key << "site" << YAML::Value << siteName;
    out << YAML::Key << "lines" << YAML::Value << YAML::BeginSeq;
    std::vector<std::string> ports;
    for (const auto& unit : found) {
        // Keeps ports in the order first found, which numbers the lines: the port of the first
        // entry becomes "line1".
        if (std::find(ports.begin(), ports.end(), unit.port) == ports.end()) {
            ports.push_back(unit.port);
        }
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EmitLine(out, static_cast<int>(i + 1), LineSetting(found, ports[i]), found, settings,
                 configDir);
    }
    out << YAML::EndSeq << YAML::EndMap;
    return std::string(out.c_str()) + "\n";
}

void WriteSiteSkeleton(const std::string& file, const std::vector<FoundUnit>& found,
                       const Json::Value& unitSettings, const std::string& configDir) {
    if (found.empty()) {
        throw std::runtime_error(file + ": no units found, no site to write");
    }
    const fs::path site(file);
    const std::string name = SiteName(site);
    // Passed on as a bare name, because paths in a site file count from its own directory.
    const std::string settingsName = name + "-unit.json";
    const fs::path settingsFile = site.parent_path() / settingsName;
    std::error_code error;
    // An existing settings file is kept as it is, whereas the site file below is overwritten.
    if (!fs::exists(settingsFile, error)) {
        // Works on a copy, so the caller's settings keep their "line".
        Json::Value settings = unitSettings;
        if (settings.isObject() && settings.isMember("frameworkSetting") &&
            settings["frameworkSetting"].isObject()) {
            settings["frameworkSetting"].removeMember("line");
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "  ";
        WriteText(settingsFile, Json::writeString(writer, settings) + "\n");
    }
    // Comes last, so a failed write of the settings file throws before the site file is touched.
    WriteText(site, SiteSkeletonText(name, found, settingsName, configDir));
}

}  // namespace kt9::host
