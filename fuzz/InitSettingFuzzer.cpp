// The settings object the host hands over, as any JSON text, followed by one
// poll cycle so that whatever was configured is also evaluated.
#include "fuzz/FuzzSupport.h"

#include <json/reader.h>

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    kt9::fuzzing::SilenceStdout();
    // Signal map files are searched relative to the working directory.
    kt9::fuzzing::EnterScratchWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    Json::Value settings;
    try {
        Json::Reader reader;
        if (!reader.parse(text, text + size, settings, false)) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;  // the JSON library's own limits, before the device is involved
    }

    kt9::testing::AttachedDevice attached;
    try {
        attached.device.InitSetting(settings);
    } catch (const std::exception&) {
        // Reader and conversion errors reach the host by design; the device
        // must still be usable afterwards.
    }
    kt9::testing::RunPollCycle(attached.device, *attached.controller,
                               kt9::fuzzing::AddressPatternImage());
    return 0;
}
