/*
 * Compares a unit's settings with the site by walking a table of keys. Each key present is read
 * alone through ReadFrameworkLine, then both sides are turned into text by the same table entry
 * and compared as strings. The result follows the table's order and is empty when nothing
 * disagrees.
 */
#include "tools/host/site/UnitLineMatch.h"

#include <array>
#include <string>
#include <utility>

namespace kt9::host {
namespace {

// Pairs a JSON key with the function that prints its field; a captureless lambda converts to this
// plain pointer.
struct ComparedKey {
    const char* key;
    std::string (*shown)(const FrameworkLine& line);
};

const std::array<ComparedKey, 6> kCompared{{
    {"port", [](const FrameworkLine& line) { return line.settings.port; }},
    {"baudRate", [](const FrameworkLine& line) { return std::to_string(line.settings.baudRate); }},
    {"parity",
     [](const FrameworkLine& line) { return std::string(ParityLetter(line.settings.parity)); }},
    {"dataBits", [](const FrameworkLine& line) { return std::to_string(line.settings.dataBits); }},
    {"stopBits", [](const FrameworkLine& line) { return std::to_string(line.settings.stopBits); }},
    {"slave", [](const FrameworkLine& line) { return std::to_string(line.slave); }},
}};

}  // namespace

std::vector<std::string> LineDisagreements(const Json::Value& settings, const FrameworkLine& site) {
    std::vector<std::string> found;
    const Json::Value& framework = settings["frameworkSetting"];
    if (!framework.isObject() || !framework["line"].isObject()) {
        return found;
    }
    const Json::Value& line = framework["line"];
    for (const auto& compared : kCompared) {
        if (!line.isMember(compared.key)) {
            continue;
        }
        // One key at a time, so that a bad neighbour does not hide a good one.
        Json::Value single(Json::objectValue);
        // The other fields of `claimed` are not taken from the settings, which does no harm as
        // `shown` reads just this key's field.
        single[compared.key] = line[compared.key];
        FrameworkLine claimed;
        // A non-empty result means the value was not accepted, so there is nothing to compare.
        if (!ReadFrameworkLine(single, claimed).empty()) {
            continue;
        }
        const std::string says = compared.shown(claimed);
        const std::string siteSays = compared.shown(site);
        // An empty port leaves the choice to whoever runs the device.
        if (says != siteSays && !(std::string(compared.key) == "port" && says.empty())) {
            std::string text = "frameworkSetting.line.";
            text += compared.key;
            text += " is " + says;
            text += ", the site's " + siteSays;
            found.push_back(std::move(text));
        }
    }
    return found;
}

}  // namespace kt9::host
