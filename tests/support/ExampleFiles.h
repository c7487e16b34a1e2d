#pragma once

#include <json/value.h>

#include <filesystem>
#include <string>

namespace kt9::testing {

// The examples/ folder of the source tree: the settings and signal map files
// the command-line host uses by default.
std::filesystem::path ExamplesDir();

// Parses examples/<name>; throws std::runtime_error when it is no valid JSON.
Json::Value ReadExampleSettings(const std::string& name);

// Makes the examples folder the working directory for the life of the object:
// the device searches "./ini/" there, as on the controller.
class InExamplesDir {
public:
    InExamplesDir();
    ~InExamplesDir();
    InExamplesDir(const InExamplesDir&) = delete;
    InExamplesDir& operator=(const InExamplesDir&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace kt9::testing
