/*
 * Sets up what the fuzz targets share: a silent stdout, a scratch working directory, a register
 * image and a device with signals to report.
 */
#include "fuzz/FuzzSupport.h"

#include "record/SignalTable.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace kt9::fuzzing {

void SilenceStdout() {
    // Without a buffer the stream goes into its bad state, so later output is dropped at once.
    std::cout.rdbuf(nullptr);
}

std::string EnterScratchWorkDir() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kt9-fuzz-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory under " + pattern);
    }
    const fs::path dir(name.data());
    const fs::path examples = fs::path(KT9_EXAMPLES_DIR) / "ini";
    fs::create_directories(dir / "ini");
    if (fs::exists(examples)) {
        fs::copy(examples, dir / "ini", fs::copy_options::recursive);
    }
    // Changed only after the copy, so a relative examples path still resolves.
    fs::current_path(dir);
    return dir.string();
}

testing::RegisterImage& AddressPatternImage() {
    // Callers share this one image: a write to it would show in later poll cycles.
    static testing::RegisterImage image = testing::RegisterImage::AddressPattern();
    return image;
}

void MapSomeSignals(testing::TestDevice& device) {
    const auto& signals = SnapshotSignals();
    // Takes every seventh signal. Index 7 gets id "1007", with "1007_up" and "1007_low" for its
    // thresholds; maps and thresholds are keyed by signal key, aoSettings_ by id.
    for (std::size_t i = 0; i < signals.size(); i += 7) {
        const std::string& key = signals[i].key;
        const std::string id = std::to_string(1000 + i);
        device.analogSignalMap_[key] = {id, id + "-1"};
        device.upThresholds_[key] = {id + "_up", 30.0F, 28.0F, false, 1};
        device.lowThresholds_[key] = {id + "_low", 5.0F, 7.0F, false, 2};
        device.aoSettings_[id] = {true, 0.5F, true, 10.0F, true, 1.0F, 0, 0.0F};
    }
}

}  // namespace kt9::fuzzing
