#include "tools/host/site/FrameworkLine.h"

#include "smd/FrameworkSettingsCheck.h"
#include "smd/SPModbus.h"

#include <array>
#include <string>
#include <utility>

namespace kt9::host {
namespace {

constexpr const char* kLinePath = "frameworkSetting.line";

// The framework's reader behind a device that never talks to anyone.
class LineReader : public SPModbus {
public:
    using SPModbus::LoadFromCache;

    int process_payload(tab_type /*regs*/, unsigned /*count*/) override { return 0; }
    bool LoadFromCache(const unsigned char* /*data*/, int /*size*/) override { return false; }
    int DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/,
                        int /*outLen*/, int& /*outSize*/) override {
        return -1;
    }
    void RoundDone() override {}
};

// The framework keeps its value and goes on; a site refuses instead, so the
// tail saying what was kept does not apply.
std::string WithoutFallback(std::string reason) {
    for (const char* tail : {", keeping ", ", ignored"}) {
        const auto at = reason.find(tail);
        if (at != std::string::npos) {
            reason.erase(at);
        }
    }
    return reason;
}

std::string PathInLine(const std::string& path) {
    const std::string prefix = std::string(kLinePath) + ".";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : "";
}

}  // namespace

std::vector<LineKeyProblem> ReadFrameworkLine(const Json::Value& line, FrameworkLine& values) {
    Json::Value settings(Json::objectValue);
    settings["frameworkSetting"]["line"] = line;
    std::vector<LineKeyProblem> problems;
    for (auto& found : smd::FrameworkSettingProblems(settings)) {
        problems.push_back(LineKeyProblem{PathInLine(found.path), WithoutFallback(found.problem)});
    }
    if (problems.empty()) {
        LineReader reader;
        reader.InitSetting(settings);
        values = FrameworkLine{reader.Line(), reader.SlaveAddress()};
    }
    return problems;
}

const char* ParityLetter(EnumParity parity) {
    static constexpr std::array<std::pair<EnumParity, const char*>, 3> kLetters{{
        {PARITY_NONE, "N"},
        {PARITY_EVEN, "E"},
        {PARITY_ODD, "O"},
    }};
    for (const auto& [value, letter] : kLetters) {
        if (value == parity) {
            return letter;
        }
    }
    return "?";
}

}  // namespace kt9::host
