#pragma once

namespace kt9::host {

// True when the command line asks for --scan.
bool AsksForScan(int argc, const char* const* argv);

// kt9-host --scan: reads the scan's own options, scans the port, writes the
// site skeleton when asked. Exit code: 0 when a unit was found, 2 when none
// was, 1 for a usage or port problem.
int ScanCommand(int argc, const char* const* argv);

}  // namespace kt9::host
