#pragma once

#include "tools/host/mqtt/MqttSettings.h"
#include "tools/host/run/RunPlan.h"

#include <CLI/CLI.hpp>

#include <string>

namespace kt9::host {

// The --mqtt options of kt9-host; --mqtt-writable (the single unit's
// writable registers) cannot go with `siteOption`.
void AddMqttOptions(CLI::App& app, MqttSettings& settings, CLI::Option* siteOption);

// `settings` for the units of `plan`: the prefix when none is given
// (kt9/<site name>, or kt9/local without a site file) and, with a site
// file, each unit's writable registers from it.
MqttSettings SettingsForRun(MqttSettings settings, const std::string& siteFile,
                            const RunPlan& plan);

}  // namespace kt9::host
