/*
 * Loads the JSON settings, lays the command line values over them and tells which reporting mode
 * results. ApplyOverrides has to run before ReportingMode if an overriding mode is to count.
 */
#include "tools/host/Settings.h"

#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kt9::host {

Json::Value LoadSettings(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error(path + ": cannot open the settings file");
    }
    Json::CharReaderBuilder builder;
    Json::Value settings;
    std::string errors;
    if (!Json::parseFromStream(builder, file, &settings, &errors)) {
        throw std::runtime_error(path + ": " + errors);
    }
    // An array or a number is valid JSON too, but jsoncpp's lookup by name, used on these settings
    // later, needs an object.
    if (!settings.isObject()) {
        throw std::runtime_error(path + ": the settings are not a JSON object");
    }
    return settings;
}

void ApplyOverrides(const HostOptions& options, Json::Value& settings) {
    if (options.mode) {
        if (!settings["appSetting"].isObject()) {
            settings["appSetting"] = Json::Value(Json::objectValue);
        }
        settings["appSetting"]["b_mode"] = std::to_string(*options.mode);
    }
    // The lookup creates a missing key as null, so both objects exist afterwards even when no
    // option was given.
    Json::Value& framework = settings["frameworkSetting"];
    if (!framework.isObject()) {
        framework = Json::Value(Json::objectValue);
    }
    Json::Value& line = framework["line"];
    if (!line.isObject()) {
        line = Json::Value(Json::objectValue);
    }
    if (!options.port.empty()) {
        line["port"] = options.port;
    }
    const std::pair<const char*, const std::optional<int>*> ints[] = {
        {"baudRate", &options.baud},
        {"dataBits", &options.dataBits},
        {"stopBits", &options.stopBits},
        {"slave", &options.slave},
        {"responseTimeoutMs", &options.timeoutMs},
    };
    for (const auto& [name, value] : ints) {
        // Tests whether the option was given, not its value, so a given 0 is written as well.
        if (*value) {
            line[name] = **value;
        }
    }
    if (options.parity) {
        line["parity"] = *options.parity;
    }
}

int ReportingMode(const Json::Value& settings) {
    const Json::Value& app = settings["appSetting"];
    if (!app.isObject() || app["b_mode"].isNull()) {
        return 1;
    }
    const Json::Value& mode = app["b_mode"];
    // An array or object gives 0. For the rest strtol reads the leading digits: "2x" gives 2,
    // while "abc" and true give 0.
    if (!mode.isString() && !mode.isNumeric() && !mode.isBool()) {
        return 0;
    }
    return static_cast<int>(std::strtol(mode.asString().c_str(), nullptr, 10));
}

}  // namespace kt9::host
