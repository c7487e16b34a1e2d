#pragma once

#include "tools/host/line/Rs485.h"
#include "tools/host/scan/ScanPlan.h"
#include "tools/host/site/SiteSkeleton.h"

#include <string>
#include <vector>

namespace kt9::host {

// The name a scan's events give their line: that of the skeleton's first.
constexpr const char* kScanLine = "line1";

// A unit that answered the scan's read: "ok", or "exception 02" and the like.
struct ScanFound {
    FoundUnit unit;
    std::string answer;
};

struct ScanSummary {
    int tried = 0;    // reads sent
    int noise = 0;    // answers that were no sound frame from the unit asked
    int refused = 0;  // settings the port would not take
    double seconds = 0;
    bool interrupted = false;
    std::vector<ScanFound> found;
};

// Where a scan says what it finds as it finds it, and how it ended.
class ScanReport {
public:
    virtual ~ScanReport() = default;
    virtual void Found(const ScanFound& found) = 0;
    // The port refused a setting (`what` says why); the scan goes on.
    virtual void Refused(const std::string& what) = 0;
    virtual void Done(const ScanSummary& summary) = 0;
};

// Opens `plan.port` at each setting of the plan in turn and reads register
// 256 of every slave there. Stops early when `interruptFd` becomes readable.
// Throws std::runtime_error when the port is lost, or refuses every setting.
ScanSummary RunScan(const ScanPlan& plan, ScanReport& report, int interruptFd,
                    Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);

}  // namespace kt9::host
