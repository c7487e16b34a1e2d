#pragma once

#include "tools/host/HostOptions.h"
#include "tools/host/site/Site.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// A write asked for over MQTT: {"register":768,"values":[230],"id":"text"}.
struct WriteMessage {
    // As the message gave them (null when missing), for the result.
    Json::Value id;
    Json::Value reg;
    Json::Value values;
    // A 206 for one value, a 210 for several; nothing when refused.
    std::optional<WriteRequest> request;
    std::string reason;  // why it is refused
};

// Checks `payload` and the registers it names against `writable`.
WriteMessage ParseWriteMessage(const std::string& payload,
                               const std::vector<RegisterRange>& writable);

}  // namespace kt9::host
