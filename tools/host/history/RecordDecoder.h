#pragma once

#include "smd/SMDController.h"
#include "tools/host/Plugin.h"

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

namespace kt9::host {

// Turns stored records into the plug-in's own snapshot: each record is loaded
// into a new device of the plug-in with LoadFromCache and read back with
// request 801. What the device ships, stores or checks during that round goes
// to a controller that keeps nothing.
class RecordDecoder {
public:
    // Throws std::runtime_error when the plug-in cannot be loaded or makes no
    // Modbus device.
    explicit RecordDecoder(const std::string& pluginPath);

    // Nothing when the device refuses the record (a length other than its own).
    // The snapshot's time stamp is the record's, not that of the loading.
    std::optional<Json::Value> Decode(unsigned dataId, const std::string& record) const;

private:
    PluginLibrary library_;
    ProviderList providers_;
    std::shared_ptr<SMDController> discard_ = std::make_shared<SMDController>();
};

}  // namespace kt9::host
