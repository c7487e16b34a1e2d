#pragma once

#include <cstdio>
#include <string>

namespace kt9::host {

// --check-config --site: the site file, then every unit's settings and
// signal map as the single-unit check does them, a device of `deviceType`
// taking the unit's data id and config directory. Writes each problem and a
// summary to `out`; 0 when there is none, else 1.
int CheckSiteConfig(const std::string& siteFile, const std::string& deviceType, std::FILE* out);

// --site without --check-config: refuses a site file with problems (each on
// standard error); polling a site is not available yet. Returns the exit code.
int RunSite(const std::string& siteFile);

}  // namespace kt9::host
