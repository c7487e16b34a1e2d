#pragma once

#include "smd/EnumParity.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace kt9::host {

// A unit that answered on `port` at these line settings.
struct FoundUnit {
    std::string port;
    int baudRate = 9600;
    EnumParity parity = PARITY_NONE;
    int dataBits = 8;
    int stopBits = 1;
    int slave = 1;
};

// The text of a site file named `siteName` for the units found: one line per
// port at the setting most of its units answered at, one unit per slave,
// each with the settings file `settings` as given. A unit that answered only
// at another setting stays a comment: a line runs at one setting. A unit's
// configDir is `configDir` when one is given.
std::string SiteSkeletonText(const std::string& siteName, const std::vector<FoundUnit>& found,
                             const std::string& settings, const std::string& configDir = {});

// Writes the site file `file` for the units found, the site named after the
// file, and next to it, unless it is there already, "<name>-unit.json" from
// `unitSettings` without its "frameworkSetting.line", which the site decides.
// Throws std::runtime_error without units or when a file cannot be written.
void WriteSiteSkeleton(const std::string& file, const std::vector<FoundUnit>& found,
                       const Json::Value& unitSettings, const std::string& configDir = {});

}  // namespace kt9::host
