// Signal map files with any content, YAML or INI, followed by one mode-1
// poll cycle that reports through whatever the file mapped.
//
// Input: one byte choosing the syntax, then the file's bytes.
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    kt9::fuzzing::SilenceStdout();
    g_dir = kt9::fuzzing::EnterScratchWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string path = g_dir + ((data[0] & 1U) != 0 ? "/map.ini" : "/map.yaml");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }

    kt9::testing::AttachedDevice attached;
    auto& device = attached.device;
    device.aoSettings_["1001"] = {true, 0.5F, false, 0.0F, false, 0.0F, 0, 0.0F};
    try {
        device.LoadSignalMapFile(path);
    } catch (const std::exception&) {
        // Reader errors reach the host by design; what was read stays usable.
    }
    kt9::testing::RunPollCycle(device, *attached.controller, kt9::fuzzing::AddressPatternImage());
    return 0;
}
