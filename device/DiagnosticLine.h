#pragma once

#include <locale>
#include <sstream>
#include <string>

namespace kt9 {

// Writes `line` and an end of line to standard output in one piece and
// flushes it, so that lines written on different threads never interleave.
void WriteDiagnosticLine(std::string line);

// Builds a diagnostic line from `parts` and writes it whole. Numbers are
// formatted in the classic locale whatever the host made global: a data id
// never gains a thousands separator.
template <typename... Parts>
void DiagnosticLine(const Parts&... parts) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    (line << ... << parts);
    WriteDiagnosticLine(line.str());
}

}  // namespace kt9
