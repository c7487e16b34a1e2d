#pragma once

#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kt9 {

// Writes `line` and an end of line to standard output in one piece and
// flushes it, so that lines written on different threads never interleave.
void WriteDiagnosticLine(std::string line);

namespace diagnostic {

// `part` as a stream in the classic locale writes it. Texts and whole
// numbers go without a stream: a line a round is written, and a stream with
// its locale cost more than the rest of a round's reports.
template <typename Part>
void Append(std::string& line, const Part& part) {
    if constexpr (std::is_integral_v<Part> && !std::is_same_v<Part, bool> &&
                  !std::is_same_v<Part, char> && !std::is_same_v<Part, signed char> &&
                  !std::is_same_v<Part, unsigned char>) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, part);
        line.append(digits, written.ptr);
    } else if constexpr (std::is_convertible_v<const Part&, std::string_view>) {
        line.append(std::string_view(part));
    } else {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << part;
        line += text.str();
    }
}

}  // namespace diagnostic

// Builds a diagnostic line from `parts` and writes it whole. Numbers are
// formatted in the classic locale whatever the host made global: a data id
// never gains a thousands separator.
template <typename... Parts>
void DiagnosticLine(const Parts&... parts) {
    std::string line;
    (diagnostic::Append(line, parts), ...);
    WriteDiagnosticLine(std::move(line));
}

}  // namespace kt9
