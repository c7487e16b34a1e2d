#pragma once

#include "smd/FrameworkSettingsCheck.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace smd {

// One value of the framework's settings with its dotted path. Each reader
// takes the value into `target` when it has the right type and range, and
// otherwise adds the problem to the list and leaves `target` as it is; the
// result tells which.
class SettingsField {
public:
    SettingsField(const Json::Value& value, std::string path,
                  std::vector<SettingsProblem>& problems);

    const Json::Value& Value() const { return value_; }
    SettingsField Member(const std::string& name) const;

    bool ExpectObject() const;
    bool ReadBool(bool& target) const;
    bool ReadInt(int& target, int min, int max) const;
    bool ReadUInt32(std::uint32_t& target) const;
    bool ReadFloat(float& target) const;
    bool ReadText(std::string& target) const;

    // Adds "<path>: <problem>"; returns false so callers can pass it on.
    bool Report(const std::string& problem) const;

private:
    const Json::Value& value_;
    std::string path_;
    std::vector<SettingsProblem>& problems_;
};

}  // namespace smd
