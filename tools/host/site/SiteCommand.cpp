#include "tools/host/site/SiteCommand.h"

#include "tools/host/ConfigCheck.h"
#include "tools/host/HostRun.h"
#include "tools/host/Settings.h"
#include "tools/host/site/SiteFile.h"

#include <iostream>
#include <stdexcept>

namespace kt9::host {
namespace {

std::string Problems(std::size_t count) {
    return std::to_string(count) + " problem" + (count == 1 ? "" : "s");
}

}  // namespace

int CheckSiteConfig(const std::string& siteFile, const std::string& deviceType, std::FILE* out) {
    const SiteRead read = ReadSiteFile(siteFile);
    for (const auto& problem : read.problems) {
        std::fprintf(out, "%s\n", SiteProblemText(problem).c_str());
    }
    std::size_t total = read.problems.size();
    for (const auto& line : read.site.lines) {
        for (const auto& unit : line.units) {
            // The site's problems already name a unit whose settings cannot be read.
            Json::Value settings;
            try {
                settings = LoadSettings(unit.settings);
            } catch (const std::runtime_error&) {
                continue;
            }
            const auto report =
                CheckConfig(settings, unit.settings, unit.configDir, unit.dataId, deviceType);
            for (const auto& problem : report.problems) {
                std::fprintf(out, "%s\n", problem.c_str());
            }
            std::fprintf(out, "unit %s (line %s): %s: %s\n", unit.name.c_str(), line.name.c_str(),
                         report.summary.c_str(), Problems(report.problems.size()).c_str());
            total += report.problems.size();
        }
    }
    std::fprintf(out, "site %s (%s): %s\n", read.site.name.c_str(), siteFile.c_str(),
                 Problems(total).c_str());
    return total == 0 ? kExitOk : kExitSetup;
}

int RunSite(const std::string& siteFile) {
    const SiteRead read = ReadSiteFile(siteFile);
    for (const auto& problem : read.problems) {
        std::cerr << "kt9-host: " << SiteProblemText(problem) << std::endl;
    }
    if (!read.problems.empty()) {
        std::cerr << "kt9-host: " << siteFile << ": " << Problems(read.problems.size())
                  << ": not polling" << std::endl;
        return kExitSetup;
    }
    std::cerr << "kt9-host: " << siteFile
              << ": the site file is sound, but polling a site is not available yet; "
                 "check it with --check-config --site, or run one unit with --settings"
              << std::endl;
    return kExitSetup;
}

}  // namespace kt9::host
