/*
 * Defines the MQTT command-line options and completes their values for a run. AddMqttOptions binds
 * the options to an MqttSettings that CLI11 fills while parsing; SettingsForRun then works on a
 * copy, adding the plan's unit names, a default prefix and the site file's writable registers. The
 * settings passed to AddMqttOptions must therefore outlive the parsing.
 */
#include "tools/host/mqtt/MqttOptions.h"

#include "tools/host/history/HistorySchema.h"
#include "tools/host/site/RegisterRanges.h"
#include "tools/host/site/SiteFile.h"

namespace kt9::host {

void AddMqttOptions(CLI::App& app, MqttSettings& settings, CLI::Option* siteOption) {
    // The other options refer to this one through needs, so giving them without --mqtt is a usage
    // error.
    auto* mqtt = app.add_option(
        "--mqtt", settings.url,
        "Publish to the MQTT broker at URL: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS)");
    app.add_option("--mqtt-cafile", settings.cafile,
                   "CA certificates for mqtts:// (default: the system's)")
        ->check(CLI::ExistingFile)
        ->needs(mqtt);
    app.add_option("--mqtt-credentials", settings.credentialsFile,
                   "File with username=NAME and password=SECRET lines for the broker "
                   "(readable by its owner only)")
        ->check(CLI::ExistingFile)
        ->needs(mqtt);
    app.add_option("--mqtt-prefix", settings.prefix,
                   "Topic prefix (default: kt9/<site name>, or kt9/local without --site)")
        ->needs(mqtt);
    app.add_option("--mqtt-queue", settings.queueLimit,
                   "Messages kept while the broker is away; the oldest go first (default 10000)")
        ->check(CLI::Range(1, 10000000))
        ->needs(mqtt);
    app.add_flag("--mqtt-allow-writes", settings.allowWrites,
                 "Carry out register writes asked for on <prefix>/<unit>/write, for the "
                 "registers each unit's writable list allows")
        ->needs(mqtt);
    auto* writable =
        app.add_option_function<std::vector<std::string>>(
               "--mqtt-writable",
               [&settings](const std::vector<std::string>& texts) {
                   // There is no unit name on the command line, so the ranges go to the default
                   // unit. For 10,20-29 the delimiter yields two texts, and each adds one range to
                   // the list.
                   auto& ranges = settings.writable[kDefaultUnit];
                   for (const auto& text : texts) {
                       const auto range = ParseRegisterRange(text);
                       if (!range) {
                           // Thrown inside the callback, this reaches the user as an ordinary
                           // CLI11 parse error.
                           throw CLI::ValidationError("--mqtt-writable",
                                                      "\"" + text +
                                                          "\": expected REG or FIRST-LAST, "
                                                          "registers from 0 to 65535");
                       }
                       ranges.push_back(*range);
                   }
               },
               "Registers the unit may be written over MQTT, as REG or FIRST-LAST "
               "(default: none; a site file gives each unit's writable list)")
            ->delimiter(',')
            ->needs("--mqtt-allow-writes");
    // With a site file the writable lists come from there, so the two sources cannot be mixed.
    siteOption->excludes(writable);
}

MqttSettings SettingsForRun(MqttSettings settings, const std::string& siteFile,
                            const RunPlan& plan) {
    // The names are rebuilt from the plan, in its order, whatever the list held before.
    settings.units.clear();
    for (const auto& line : plan.lines) {
        for (const auto& unit : line.units) {
            settings.units.push_back(unit.name);
        }
    }
    if (siteFile.empty()) {
        if (settings.prefix.empty()) {
            settings.prefix = "kt9/local";
        }
        return settings;
    }
    // The plan was made from the same file: it reads soundly.
    const Site site = ReadSiteFile(siteFile).site;
    // A prefix given by the user wins; otherwise a site named north publishes under kt9/north.
    if (settings.prefix.empty()) {
        settings.prefix = "kt9/" + site.name;
    }
    for (const auto& line : site.lines) {
        for (const auto& unit : line.units) {
            // Replaces the unit's whole list, so a unit with no writable registers in the file
            // ends up with an empty one.
            settings.writable[unit.name] = unit.writable;
        }
    }
    return settings;
}

}  // namespace kt9::host
