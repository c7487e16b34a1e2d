#pragma once

#include "tools/host/history/ExportTable.h"

#include <cstdio>
#include <optional>
#include <string>

namespace kt9::host {

struct HistoryExportOptions {
    std::string history;
    std::string file;  // "-": standard output
    std::string plugin;
    std::optional<std::string> unit;
    // Local "YYYY-MM-DD HH:MM:SS" texts, zero-padded; both ends included.
    std::optional<std::string> since;
    std::optional<std::string> until;
    ExportFormat format = ExportFormat::Csv;
};

// Writes the history's records, oldest first, decoded by the plug-in.
// Damaged rows (the CRC does not match) and records the device refuses are
// skipped with a line on standard error. Returns the exit status: 0 when
// every selected row was exported, 1 when the export could not be made, 2
// when rows were skipped.
int ExportHistory(const HistoryExportOptions& options, std::FILE* standardOutput);

}  // namespace kt9::host
