/*
 * Checks the signal map that the device would pick in a config directory and gathers the problems
 * in the caller's list. CheckSignalMap enters the directory, tests the folders, has
 * FindSignalMapFile choose the file, makes sure that it can be opened and loads it; CheckAnalog
 * and CheckAlarms then go through the entries. File access uses paths relative to the entered
 * directory, while reports show them under configDir. The returned text is a one-line summary,
 * also when no file was found or loaded.
 */
#include "tools/host/check/SignalMapCheck.h"

#include "config/SignalMapCandidates.h"
#include "config/SignalMapFile.h"
#include "record/AlarmTable.h"
#include "record/SignalTable.h"
#include "tools/common/UniqueFd.h"
#include "tools/host/WorkingDirectory.h"
#include "tools/host/check/DuplicateKeys.h"
#include "tools/host/check/IdRegistry.h"
#include "tools/host/check/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace kt9::host {
namespace {

// The device derives a second id from characters 4 and 9 of an analog id.
constexpr std::size_t kMinIdLength = 9;
// The parent comes first: CheckFolders stops at the first folder it cannot use, since the one
// inside it would fail for the same reason.
constexpr std::array<const char*, 2> kFolders{"ini", "ini/varnok"};

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsAlarmName(const std::string& name) {
    for (const auto& alarm : kAlarms) {
        if (name == alarm.name) {
            return true;
        }
    }
    return false;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    // The size test must come first: for a text shorter than the ending the subtraction would wrap
    // and compare would throw.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The device tests candidates for existence only: a folder it cannot search
// hides every file in it, and the device then runs without a map.
void CheckFolders(const std::string& configDir, std::vector<ConfigProblem>& problems) {
    for (const char* folder : kFolders) {
        struct stat status {};
        if (::stat(folder, &status) != 0) {
            // A missing folder is not reported here; if no map turns up at all, CheckSignalMap
            // says so.
            if (errno != ENOENT) {
                problems.push_back(ConfigProblem{configDir + "/" + folder, "",
                                                 std::string("cannot be searched (") +
                                                     std::strerror(errno) +
                                                     "): the device finds no signal map in it"});
            }
            return;
        }
        if (!S_ISDIR(status.st_mode)) {
            problems.push_back(
                ConfigProblem{configDir + "/" + folder, "",
                              "is not a directory: the device finds no signal map in it"});
            return;
        }
        // On a directory, execute permission is the right to look up names in it, which is what an
        // existence test needs.
        if (::access(folder, X_OK) != 0) {
            problems.push_back(ConfigProblem{configDir + "/" + folder, "",
                                             std::string("cannot be searched (") +
                                                 std::strerror(errno) +
                                                 "): the device finds no signal map in it"});
            return;
        }
    }
}

// Why the device's reader cannot read the chosen file, or nothing. Kinds of
// file other than regular ones are not opened: a FIFO would block.
std::optional<std::string> UnreadableFile(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link is judged by its target.
    if (::stat(path.c_str(), &status) != 0) {
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    if (S_ISDIR(status.st_mode)) {
        return std::string("is a directory, not a file");
    }
    if (!S_ISREG(status.st_mode)) {
        return std::string("is not a regular file");
    }
    // Opened only to learn whether it can be; nothing is read from it here.
    const tools::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    return std::nullopt;
}

void CheckYamlKeys(const std::string& path, const std::string& source,
                   std::vector<ConfigProblem>& problems) {
    // Loads the file again as a node tree, because the maps from ReadSignalMapFile carry no line
    // numbers. What LoadFile throws is caught in CheckSignalMap.
    for (const auto& repeated : YamlDuplicateKeys(YAML::LoadFile(path))) {
        problems.push_back(
            ConfigProblem{source, repeated.path,
                          "repeated on line " + std::to_string(repeated.line) + " (first on line " +
                              std::to_string(repeated.firstLine) + "): only one of them is used"});
    }
}

void CheckAnalog(const std::string& source, const AnalogSignalMap& analog, IdRegistry& ids,
                 std::vector<ConfigProblem>& problems) {
    for (const auto& [name, entry] : analog) {
        const std::string path = KeyPath("AI", name);
        const auto report = [&](const std::string& problem) {
            problems.push_back(ConfigProblem{source, path, problem});
        };
        // The encoding is tested first, so that an invalid name is neither looked up nor quoted in
        // a message. Name, id and text are judged separately, so one entry can yield several
        // problems.
        if (!IsValidUtf8(name)) {
            report("the name is not valid UTF-8");
        } else if (FindNumericSignal(name) == nullptr) {
            report(Quoted(name) + " is no numeric snapshot signal");
        }
        if (!IsValidUtf8(entry.first)) {
            report("the id is not valid UTF-8");
        } else if (entry.first.size() < kMinIdLength) {
            report("the id " + Quoted(entry.first) + " is shorter than 9 characters");
        }
        if (!IsValidUtf8(entry.second)) {
            report("the text after the id is not valid UTF-8");
        }
        // Called even for an id already found faulty, so its reuse is still noticed; Use() skips
        // empty ids.
        ids.Use(entry.first, path);
    }
}

void CheckAlarms(const std::string& source, const AlarmSignalIdMap& alarms, IdRegistry& ids,
                 std::vector<ConfigProblem>& problems) {
    for (const auto& [name, id] : alarms) {
        const std::string path = KeyPath("ALARM", name);
        const auto report = [&](const std::string& problem) {
            problems.push_back(ConfigProblem{source, path, problem});
        };
        if (!IsValidUtf8(name)) {
            report("the name is not valid UTF-8");
        } else if (!IsAlarmName(name)) {
            report(Quoted(name) + " is none of the unit's 71 alarms");
        }
        if (id.empty()) {
            report("no id: the alarm is not reported");
        } else if (!IsValidUtf8(id)) {
            report("the id is not valid UTF-8");
        } else if (id.size() < kMinIdLength) {
            report("the id " + Quoted(id) + " is shorter than 9 characters");
        }
        // The registry already holds the analog ids, so an alarm that reuses one is reported with
        // the "AI." path of the first use.
        ids.Use(id, path);
    }
}

}  // namespace

std::string CheckSignalMap(const std::string& configDir, std::uint32_t dataId,
                           const std::string& deviceType, std::vector<ConfigProblem>& problems) {
    // Must live until the function returns, as the file searches and reads below use relative
    // paths. Throws when the directory cannot be entered.
    const WorkingDirectory inConfigDir(configDir);
    CheckFolders(configDir, problems);
    const std::string path = FindSignalMapFile(dataId, deviceType);
    if (path.empty()) {
        std::string tried;
        for (const auto& candidate : SignalMapCandidates(dataId, deviceType)) {
            tried += (tried.empty() ? "" : ", ") + candidate;
        }
        problems.push_back(ConfigProblem{
            configDir, "", "no signal map file (tried " + tried + "): nothing is reported"});
        return "mode 1, no signal map file";
    }
    // Candidates start with "./"; show them under the config directory.
    const std::string source = configDir + "/" + path.substr(path.rfind("./", 0) == 0 ? 2 : 0);
    // Returns before the loading, so a file that cannot be opened gives one clear problem and no
    // count of signals.
    if (const auto unreadable = UnreadableFile(path)) {
        problems.push_back(
            ConfigProblem{source, "", *unreadable + ": the device's settings fail here"});
        return "mode 1, " + source + ": not loaded";
    }
    AnalogSignalMap analog;
    AlarmSignalIdMap alarms;
    // A failure is noted as a problem and does not end the check: the steps below still run over
    // what the two maps hold.
    try {
        ReadSignalMapFile(path, analog, alarms);
        if (EndsWith(path, ".yaml")) {
            CheckYamlKeys(path, source, problems);
        }
    } catch (const std::exception& error) {
        problems.push_back(
            ConfigProblem{source, "", std::string("the device cannot load it: ") + error.what()});
    }
    // Shared by both checks, so that an id used once under AI and once under ALARM counts as a
    // repetition. It appends to the same problem list.
    IdRegistry ids(source, problems);
    CheckAnalog(source, analog, ids, problems);
    CheckAlarms(source, alarms, ids, problems);
    return "mode 1, " + source + ": " + std::to_string(analog.size()) + " analog signals, " +
           std::to_string(alarms.size()) + " alarms";
}

}  // namespace kt9::host
