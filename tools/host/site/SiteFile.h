#pragma once

#include "tools/host/site/Site.h"

#include <string>
#include <vector>

namespace kt9::host {

struct SiteRead {
    Site site;  // what could be read; only sound when there are no problems
    std::vector<SiteProblem> problems;
};

// Reads and checks the site file `file`: every problem, each with the line
// it sits on. Paths in the file count from its directory and come back
// absolute. A unit's settings file is read to see that it agrees with the
// site about the line and the slave; the rest of it is the settings check's.
SiteRead ReadSiteFile(const std::string& file);

}  // namespace kt9::host
