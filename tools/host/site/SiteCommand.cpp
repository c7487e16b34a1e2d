/*
 * Checks a site or plans its run, both from what ReadSiteFile returns. CheckSiteConfig carries on
 * past problems, adds up those of the site file and of the units' settings, and makes the exit
 * code from the sum. SitePlan logs the site file's problems and throws if there are any; otherwise
 * it copies lines and units into a RunPlan, then hands out the writes, which need the finished
 * units, and last applies the run's options.
 */
#include "tools/host/site/SiteCommand.h"

#include "tools/host/ConfigCheck.h"
#include "tools/host/HostRun.h"
#include "tools/host/Log.h"
#include "tools/host/Settings.h"
#include "tools/host/site/SiteFile.h"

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
    // The sum over site and units: 2 problems in the site file and 3 in one unit's settings end as
    // "5 problems" and kExitSetup.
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

namespace {

// The site's unit a write goes to.
PlannedUnit& WriteTarget(RunPlan& plan, const WriteRequest& write, std::size_t units) {
    // Without a name the target is clear only when the site has one unit; the loop below then
    // returns that unit at its first step.
    if (write.unit.empty() && units != 1) {
        throw std::runtime_error(
            "a write to a site of several units names its unit: UNIT:REG=VALUE");
    }
    for (auto& line : plan.lines) {
        for (auto& unit : line.units) {
            if (write.unit.empty() || unit.name == write.unit) {
                return unit;
            }
        }
    }
    throw std::runtime_error("no unit \"" + write.unit + "\" in the site to write to");
}

}  // namespace

RunPlan SitePlan(const std::string& siteFile, const HostOptions& options) {
    const SiteRead read = ReadSiteFile(siteFile);
    // Logs them all before throwing, since the exception carries only their number.
    for (const auto& problem : read.problems) {
        Log(LogLevel::Error, SiteProblemText(problem));
    }
    if (!read.problems.empty()) {
        throw std::runtime_error(siteFile + ": " + Problems(read.problems.size()) +
                                 ": not polling");
    }
    RunPlan plan;
    plan.site = read.site.name;
    std::size_t units = 0;
    for (const auto& siteLine : read.site.lines) {
        // The reference holds only until the next emplace_back on plan.lines, so the line is
        // filled completely within this pass.
        PlannedLine& line = plan.lines.emplace_back();
        line.name = siteLine.name;
        line.settings = siteLine.settings;
        line.simulated = siteLine.Simulated();
        line.gapMs = siteLine.gapMs;
        line.downAfter = siteLine.downAfter;
        line.retryEvery = siteLine.retryEvery;
        for (const auto& siteUnit : siteLine.units) {
            Json::Value settings = LoadSettings(siteUnit.settings);
            // Runs before the site's slave address goes in, so it judges the settings as their
            // file has them.
            RefuseFrameworkProblems(settings, siteUnit.settings);
            // The site decides the slave address the device asks.
            settings["frameworkSetting"]["line"]["slave"] = siteUnit.slave;
            line.units.push_back(PlannedUnit{siteUnit.name,
                                             siteUnit.slave,
                                             siteUnit.settings,
                                             std::move(settings),
                                             siteUnit.dataId,
                                             siteUnit.configDir,
                                             siteUnit.scenario,
                                             {}});
            // Counted over all lines, because WriteTarget asks whether the whole site has just one
            // unit.
            ++units;
        }
    }
    // Comes after the lines are complete: WriteTarget searches the plan and returns a reference
    // into it. Several writes to one unit keep their order.
    for (const auto& write : options.writes) {
        WriteTarget(plan, write, units).writes.push_back(write);
    }
    TakeRunOptions(options, plan);
    return plan;
}

}  // namespace kt9::host
