/*
 * Filters diagnostics by one process-wide level and writes those that pass to stderr as prefixed
 * lines. Log drops a line by comparing its level with the atomic gLevel, takes name and colour
 * from kLevels, and hands the finished text to WriteAll while holding a mutex. LogLevelByName
 * searches the same table, so the names accepted and the names printed cannot differ.
 */
#include "tools/host/Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>

namespace kt9::host {
namespace {

struct LevelName {
    LogLevel level;
    const char* name;
    const char* colour;  // SGR sequence for a terminal
};

constexpr LevelName kLevels[] = {
    {LogLevel::Error, "error", "\033[1;31m"},
    {LogLevel::Warn, "warn", "\033[33m"},
    {LogLevel::Info, "info", ""},
    {LogLevel::Debug, "debug", "\033[2m"},
};

constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (static_cast<std::size_t>(kLevels[i].level) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(), "Named() indexes kLevels by level");

std::atomic<LogLevel> gLevel{LogLevel::Info};

const LevelName& Named(LogLevel level) {
    return kLevels[static_cast<int>(level)];
}

// write() may take only part of the text, so the loop goes on from `done`. An interrupted call is
// repeated; another error or a zero result drops the rest.
void WriteAll(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::optional<LogLevel> LogLevelByName(const std::string& name) {
    for (const auto& level : kLevels) {
        if (name == level.name) {
            return level.level;
        }
    }
    return std::nullopt;
}

void SetLogLevel(LogLevel level) {
    gLevel = level;
}

void Log(LogLevel level, const std::string& text) {
    // Larger values are less severe: at Info (2), Debug (3) is dropped and Error (0) passes.
    if (level > gLevel.load()) {
        return;
    }
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const LevelName& named = Named(level);
    const bool colour = terminal && *named.colour != '\0';
    const std::string line = std::string("kt9-host: ") + (colour ? named.colour : "") + named.name +
                             (colour ? "\033[0m" : "") + ": " + text + "\n";
    // Several line threads log; one write keeps each line whole.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    WriteAll(line);
}

}  // namespace kt9::host
