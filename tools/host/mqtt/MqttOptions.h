#pragma once

#include "tools/host/mqtt/MqttSettings.h"

#include <CLI/CLI.hpp>

#include <string>

namespace kt9::host {

// The --mqtt options of kt9-host; --mqtt-writable (the single unit's
// writable registers) cannot go with `siteOption`.
void AddMqttOptions(CLI::App& app, MqttSettings& settings, CLI::Option* siteOption);

// The prefix when none is given: kt9/<site name>, or kt9/local.
std::string DefaultMqttPrefix(const std::string& siteFile);

}  // namespace kt9::host
