#pragma once

#include "tools/host/site/FrameworkLine.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace kt9::host {

// Where a unit's settings ("frameworkSetting.line": port, baud rate, parity,
// bits, slave) say otherwise than the site about the unit's line and slave:
// one text per key, such as "frameworkSetting.line.baudRate is 19200, the
// site's 9600". Keys the settings leave out, an empty port, and values the
// framework would not take (the settings check reports those) say nothing.
std::vector<std::string> LineDisagreements(const Json::Value& settings, const FrameworkLine& site);

}  // namespace kt9::host
