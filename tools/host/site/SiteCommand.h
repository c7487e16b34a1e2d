#pragma once

#include "tools/host/HostOptions.h"
#include "tools/host/run/RunPlan.h"

#include <cstdio>
#include <string>

namespace kt9::host {

// --check-config --site: the site file, then every unit's settings and
// signal map as the single-unit check does them, a device of `deviceType`
// taking the unit's data id and config directory. Writes each problem and a
// summary to `out`; 0 when there is none, else 1.
int CheckSiteConfig(const std::string& siteFile, const std::string& deviceType, std::FILE* out);

// --site without --check-config: the run the site file describes, with the
// sweeps, interval, history, trace and writes of `options`. Writes each
// problem of the site file to standard error and throws std::runtime_error
// when there is one, or when a write names no unit of the site (or names
// none while the site has several).
RunPlan SitePlan(const std::string& siteFile, const HostOptions& options);

}  // namespace kt9::host
