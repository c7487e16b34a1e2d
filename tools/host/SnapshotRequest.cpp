#include "tools/host/SnapshotRequest.h"

#include "present/RequestCodes.h"

#include <json/reader.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::host {

Json::Value FetchSnapshot(SPModbus& device) {
    std::vector<char> buffer(16384);
    int size = 0;
    int result = device.DeviceIoControl(kSnapshotTextRequest, nullptr, 0, buffer.data(),
                                        static_cast<int>(buffer.size()), size);
    if (result != 0 && size > static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(size));
        result = device.DeviceIoControl(kSnapshotTextRequest, nullptr, 0, buffer.data(),
                                        static_cast<int>(buffer.size()), size);
    }
    Json::Value snapshot;
    if (result != 0 || size <= 0 || size > static_cast<int>(buffer.size())) {
        return snapshot;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(buffer.data(), buffer.data() + size, &snapshot, &errors)) {
        throw std::runtime_error("the snapshot is no JSON: " + errors);
    }
    return snapshot;
}

}  // namespace kt9::host
