/*
 * Locates and parses the example files, and switches the process's working directory to their
 * folder for a scope.
 */
#include "tests/support/ExampleFiles.h"

#include <json/reader.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kt9::testing {

std::filesystem::path ExamplesDir() {
    return KT9_EXAMPLES_DIR;
}

Json::Value ReadExampleSettings(const std::string& name) {
    const std::filesystem::path path = ExamplesDir() / name;
    std::ifstream in(path);
    Json::Value settings;
    Json::Reader reader;
    if (!reader.parse(in, settings)) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return settings;
}

InExamplesDir::InExamplesDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(ExamplesDir());
}

InExamplesDir::~InExamplesDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed change from throwing out of the destructor, which
    // would end the program.
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace kt9::testing
