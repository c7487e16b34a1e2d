#pragma once

#include "tools/host/scan/Scan.h"

#include <cstdio>

namespace kt9::host {

// {"event":"found",...} per unit and {"event":"scan",...} at the end, a JSON
// object per line, each flushed at once.
class JsonScanReport : public ScanReport {
public:
    explicit JsonScanReport(std::FILE* out) : out_(out) {}
    void Found(const ScanFound& found) override;
    // On standard error, as every problem of a run.
    void Refused(const std::string& what) override;
    void Done(const ScanSummary& summary) override;

private:
    std::FILE* out_;
};

// A line per unit found and a summary, for people.
class ReadableScanReport : public ScanReport {
public:
    explicit ReadableScanReport(std::FILE* out) : out_(out) {}
    void Found(const ScanFound& found) override;
    void Refused(const std::string& what) override;
    void Done(const ScanSummary& summary) override;

private:
    std::FILE* out_;
};

}  // namespace kt9::host
