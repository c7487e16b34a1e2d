#pragma once

#include <optional>
#include <string>

namespace kt9::host {

// How much of its own diagnostics the host writes to stderr.
enum class LogLevel { Error, Warn, Info, Debug };

// "error", "warn", "info", "debug"; nothing for any other text.
std::optional<LogLevel> LogLevelByName(const std::string& name);

// Lines of a level above this one are left out (default: info).
void SetLogLevel(LogLevel level);

// "kt9-host: <level>: <text>" on stderr in one write. The level stands out
// in colour only when stderr is a terminal; a journal or file gets plain text.
void Log(LogLevel level, const std::string& text);

}  // namespace kt9::host
