#include "tools/host/ConfigCheck.h"

#include "config/SettingsText.h"
#include "config/SignalMapCandidates.h"
#include "config/SignalMapReaders.h"
#include "config/ThresholdFields.h"
#include "record/AlarmTable.h"
#include "record/SignalTable.h"
#include "smd/FrameworkSettingsCheck.h"
#include "tools/host/Settings.h"
#include "tools/host/WorkingDirectory.h"

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kt9::host {
namespace {

// The device derives a second id from characters 4 and 9 of an analog id.
constexpr std::size_t kMinIdLength = 9;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsAlarmName(const std::string& name) {
    for (const auto& alarm : kAlarms) {
        if (name == alarm.name) {
            return true;
        }
    }
    return false;
}

// Remembers who uses each id and reports the second user.
class IdRegistry {
public:
    explicit IdRegistry(std::vector<std::string>& problems) : problems_(problems) {}

    void Use(const std::string& source, const std::string& id, const std::string& user) {
        if (id.empty()) {
            return;
        }
        const auto [found, added] = users_.emplace(id, user);
        if (!added) {
            problems_.push_back(source + ": id " + Quoted(id) + " is used twice, by " +
                                found->second + " and by " + user);
        }
    }

private:
    std::vector<std::string>& problems_;
    std::map<std::string, std::string> users_;
};

std::string CheckSignalMap(const std::string& configDir, std::uint32_t dataId,
                           const std::string& deviceType, std::vector<std::string>& problems) {
    const WorkingDirectory inConfigDir(configDir);
    const std::string path = FindSignalMapFile(dataId, deviceType);
    if (path.empty()) {
        std::string tried;
        for (const auto& candidate : SignalMapCandidates(dataId, deviceType)) {
            tried += (tried.empty() ? "" : ", ") + candidate;
        }
        problems.push_back(configDir + ": no signal map file (tried " + tried +
                           "): nothing is reported");
        return "mode 1, no signal map file";
    }
    // Candidates start with "./"; show them under the config directory.
    const std::string source = configDir + "/" + path.substr(path.rfind("./", 0) == 0 ? 2 : 0);
    AnalogSignalMap analog;
    AlarmSignalIdMap alarms;
    try {
        if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".yaml") == 0) {
            ReadYamlSignalMap(path, analog, alarms);
        } else {
            ReadIniSignalMap(path, analog, alarms);
        }
    } catch (const std::exception& error) {
        problems.push_back(source + ": the device cannot load it: " + error.what());
    }
    IdRegistry ids(problems);
    for (const auto& [name, entry] : analog) {
        const std::string user = source + ": AI " + Quoted(name);
        if (FindNumericSignal(name) == nullptr) {
            problems.push_back(user + " is no numeric snapshot signal");
        }
        if (entry.first.size() < kMinIdLength) {
            problems.push_back(user + " has the id " + Quoted(entry.first) +
                               ", shorter than 9 characters");
        }
        ids.Use(source, entry.first, "AI " + Quoted(name));
    }
    for (const auto& [name, id] : alarms) {
        const std::string user = source + ": ALARM " + Quoted(name);
        if (!IsAlarmName(name)) {
            problems.push_back(user + " is none of the unit's 71 alarms");
        }
        if (id.empty()) {
            problems.push_back(user + " has no id: the alarm is not reported");
        } else if (id.size() < kMinIdLength) {
            problems.push_back(user + " has the id " + Quoted(id) + ", shorter than 9 characters");
        }
        ids.Use(source, id, "ALARM " + Quoted(name));
    }
    return "mode 1, " + source + ": " + std::to_string(analog.size()) + " analog signals, " +
           std::to_string(alarms.size()) + " alarms";
}

// The text of a field as the device reads it; nothing when absent or null.
std::optional<std::string> FieldText(const Json::Value& item, const char* key) {
    const Json::Value& field = item[key];
    if (field.isNull()) {
        return std::nullopt;
    }
    if (field.isArray() || field.isObject()) {
        throw std::runtime_error(std::string("field ") + Quoted(key) +
                                 " is neither a text nor a number");
    }
    return field.asString();
}

void CheckLimits(const std::string& user, const Json::Value& item,
                 std::vector<std::string>& problems) {
    for (const auto& limit : kThresholdFields) {
        const std::array<const char*, 3> keys{limit.valueKey, limit.recoverKey, limit.levelKey};
        std::array<std::optional<std::string>, 3> texts;
        int given = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            texts[i] = FieldText(item, keys[i]);
            given += texts[i] && !texts[i]->empty() ? 1 : 0;
        }
        if (given == 0) {
            continue;
        }
        if (given < 3) {
            problems.push_back(user + ": the limit " + limit.valueKey +
                               " lacks one of its three fields: the device skips it");
            continue;
        }
        const float threshold = DecimalFloat(*texts[0]);
        const float recover = DecimalFloat(*texts[1]);
        if (limit.upper ? recover > threshold : recover < threshold) {
            problems.push_back(user + ": " + limit.recoverKey + " " + *texts[1] + " is " +
                               (limit.upper ? "above " : "below ") + limit.valueKey + " " +
                               *texts[0] + ": the alarm would flap");
        }
    }
}

std::string CheckThresholds(const Json::Value& settings, const std::string& source, int mode,
                            std::vector<std::string>& problems) {
    std::string summary = "mode " + std::to_string(mode) + ", " + source;
    const Json::Value& items = settings["thresholdSetting"];
    if (!items.isObject()) {
        problems.push_back(source + ": no \"thresholdSetting\" object: no limit is checked");
        return summary;
    }
    IdRegistry ids(problems);
    std::map<std::string, std::string> signals;
    for (const auto& key : items.getMemberNames()) {
        const Json::Value& item = items[key];
        const std::string user = source + ": item " + Quoted(key);
        if (!item.isObject()) {
            problems.push_back(user + " is not an object: the device skips it");
            continue;
        }
        try {
            const auto id = FieldText(item, "ID");
            const auto name = FieldText(item, "SignalName");
            if (!id || id->empty() || !name || name->empty()) {
                problems.push_back(user + " lacks \"ID\" or \"SignalName\": the device skips it");
                continue;
            }
            if (FindNumericSignal(*name) == nullptr) {
                problems.push_back(user + ": \"SignalName\" " + Quoted(*name) +
                                   " is no numeric snapshot signal");
            }
            const auto [found, added] = signals.emplace(*name, key);
            if (!added) {
                problems.push_back(user + ": " + Quoted(*name) + " is also set by item " +
                                   Quoted(found->second) + ": the later item replaces it");
            }
            ids.Use(source, *id, "item " + Quoted(key));
            CheckLimits(user, item, problems);
        } catch (const std::runtime_error& error) {
            problems.push_back(user + ": " + error.what());
        }
    }
    return summary + ": " + std::to_string(items.size()) + " threshold items";
}

}  // namespace

std::string ProblemText(const ConfigProblem& problem) {
    return problem.file + ": " + (problem.path.empty() ? "" : problem.path + ": ") +
           problem.problem;
}

std::vector<ConfigProblem> FrameworkSettingProblems(const Json::Value& settings,
                                                    const std::string& file) {
    std::vector<ConfigProblem> problems;
    for (auto& found : smd::FrameworkSettingProblems(settings)) {
        problems.push_back(ConfigProblem{file, std::move(found.path), std::move(found.problem)});
    }
    return problems;
}

ConfigReport CheckConfig(const Json::Value& settings, const std::string& settingsName,
                         const std::string& configDir, std::uint32_t dataId,
                         const std::string& deviceType) {
    ConfigReport report;
    for (const auto& problem : FrameworkSettingProblems(settings, settingsName)) {
        report.problems.push_back(ProblemText(problem));
    }
    const int mode = ReportingMode(settings);
    if (mode == 1) {
        report.summary = CheckSignalMap(configDir, dataId, deviceType, report.problems);
    } else if (mode == 3 || mode == 5) {
        report.summary = CheckThresholds(settings, settingsName, mode, report.problems);
    } else {
        report.summary = "mode " + std::to_string(mode) + ": the device only ships its records";
    }
    return report;
}

}  // namespace kt9::host
