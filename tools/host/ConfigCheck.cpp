/*
 * Checks a settings file and gathers what it finds into one report. CheckConfig reads the file's
 * text once; the checks for repeated keys, framework settings and key encoding look at what the
 * file holds, while the mode check looks at the settings passed in, which may carry overrides. The
 * mode then picks the last step: the signal map, the thresholds or just a summary. Findings
 * collect in one vector in the order of the checks and become text at the end.
 */
#include "tools/host/ConfigCheck.h"

#include "config/SettingsFields.h"
#include "smd/FrameworkSettingsCheck.h"
#include "tools/host/check/DuplicateKeys.h"
#include "tools/host/check/SignalMapCheck.h"
#include "tools/host/check/ThresholdCheck.h"
#include "tools/host/check/Utf8.h"

#include <json/reader.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace kt9::host {
namespace {

// Sections of "frameworkSetting" keyed by signal ids or item keys.
constexpr std::array<const char*, 3> kKeyedSections{"aoSetting", "levelMap", "valueMap"};

// Binary mode keeps the file's bytes unchanged for the key checks. A file that cannot be opened
// gives an empty string, not an error; that does not parse, so AsWritten then falls back to the
// given settings.
std::string FileText(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The settings as the file holds them, before the command line's overrides
// (which their options check) could replace a bad "frameworkSetting"; the
// given settings when the text does not parse.
Json::Value AsWritten(const std::string& text, const Json::Value& settings) {
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    // An array or a bare number can parse too, but the callers look members up by name, so a root
    // that is not an object also falls back.
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) ||
        !parsed.isObject()) {
        return settings;
    }
    return parsed;
}

// jsoncpp keeps the last of repeated keys; the file's author may have meant
// the first.
void CheckRepeatedKeys(const std::string& file, const std::string& text,
                       std::vector<ConfigProblem>& problems) {
    for (const auto& repeated : JsonDuplicateKeys(text)) {
        problems.push_back(
            ConfigProblem{file, repeated.path,
                          "repeated on line " + std::to_string(repeated.line) + " (first on line " +
                              std::to_string(repeated.firstLine) + "): the last one wins"});
    }
}

void CheckFrameworkKeys(const Json::Value& settings, const std::string& file,
                        std::vector<ConfigProblem>& problems) {
    // Looking up a missing member of a const Json::Value gives null and inserts nothing, so an
    // absent section is skipped by the same isObject() tests as one of the wrong type.
    const Json::Value& framework = settings["frameworkSetting"];
    if (!framework.isObject()) {
        return;
    }
    for (const char* section : kKeyedSections) {
        const Json::Value& entries = framework[section];
        if (!entries.isObject()) {
            continue;
        }
        for (const auto& key : entries.getMemberNames()) {
            if (!IsValidUtf8(key)) {
                problems.push_back(
                    ConfigProblem{file, KeyPath(std::string("frameworkSetting.") + section, key),
                                  "the key is not valid UTF-8"});
            }
        }
    }
}

// JSON numbers pass when they have no fraction: 3 and 3.0 do, 3.5 does not. Text goes through
// strtol, which stops at the first character it cannot use: "3" and "3 " pass, "3x" stops at the x
// and fails. asString() throws Json::LogicError for an array or an object, so call this inside
// CheckMode's try block.
bool IsWholeNumber(const Json::Value& value) {
    if (value.isNumeric()) {
        return value.isIntegral();
    }
    const std::string text = value.asString();
    const char* begin = text.c_str();
    char* end = nullptr;
    std::strtol(begin, &end, 10);
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    return end != begin && *end == '\0';
}

// The mode the device takes, read by the device's own reader; 1 when the
// settings leave it as the device starts.
int CheckMode(const Json::Value& settings, const std::string& file,
              std::vector<ConfigProblem>& problems) {
    const Json::Value& app = settings["appSetting"];
    if (!app.isNull() && !app.isObject()) {
        problems.push_back(
            ConfigProblem{file, "appSetting", "not an object: the device keeps reporting mode 1"});
    }
    if (settings.isMember("b_mode")) {
        problems.push_back(ConfigProblem{
            file, "b_mode", "not read here: the device takes the mode from appSetting.b_mode"});
    }
    try {
        const std::optional<int> mode = ModeSetting(settings);
        // An unset mode returns before the number test, which would otherwise report the missing
        // value as malformed.
        if (!mode) {
            return 1;
        }
        // The mode is already known here, so an odd spelling is only reported and the later checks
        // still run for the mode the device takes.
        if (!IsWholeNumber(app["b_mode"])) {
            problems.push_back(ConfigProblem{
                file, "appSetting.b_mode",
                "\"" + app["b_mode"].asString() +
                    "\" is not a whole number: the device takes mode " + std::to_string(*mode)});
        }
        return *mode;
    } catch (const Json::LogicError& error) {
        problems.push_back(ConfigProblem{
            file, "appSetting.b_mode",
            std::string("has no text: the device's settings fail here (") + error.what() + ")"});
        return 1;
    }
}

}  // namespace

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
    std::vector<ConfigProblem> problems;
    const std::string text = FileText(settingsName);
    CheckRepeatedKeys(settingsName, text, problems);
    // The overrides must not hide a fault that stands in the file, so the framework checks get
    // this value. CheckMode below gets `settings`, since an override does change the mode.
    const Json::Value asWritten = AsWritten(text, settings);
    const auto framework = FrameworkSettingProblems(asWritten, settingsName);
    problems.insert(problems.end(), framework.begin(), framework.end());
    CheckFrameworkKeys(asWritten, settingsName, problems);
    const int mode = CheckMode(settings, settingsName, problems);

    ConfigReport report;
    if (mode == 1) {
        report.summary = CheckSignalMap(configDir, dataId, deviceType, problems);
    } else if (mode == 3 || mode == 5) {
        report.summary = CheckThresholds(settings, settingsName, mode, problems);
    } else {
        report.summary = "mode " + std::to_string(mode) + ": the device only ships its records";
    }
    // This has to follow the mode's own check, which appends to `problems` as well.
    for (const auto& problem : problems) {
        report.problems.push_back(ProblemText(problem));
    }
    return report;
}

}  // namespace kt9::host
