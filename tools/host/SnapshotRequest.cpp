/*
 * Gets the device's snapshot by DeviceIoControl in two ways. FetchSnapshot has the text written
 * into its own buffer and parses it into an independent value; LiveSnapshot asks for an address
 * and returns a reference to the object there. Both answer a failed request with a null value.
 */
#include "tools/host/SnapshotRequest.h"

#include "present/RequestCodes.h"

#include <json/reader.h>

#include <cstdint>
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
    // A failed call that reports a larger size is retried once with that much room: for 20000, the
    // buffer grows from 16384 to 20000 bytes. A second failure gives null.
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

const Json::Value& LiveSnapshot(SPModbus& device) {
    // Static, because the returned reference must outlive the call.
    static const Json::Value none;
    std::uintptr_t address = 0;
    int size = 0;
    const int result = device.DeviceIoControl(kSnapshotAddressRequest, nullptr, 0, &address,
                                              static_cast<int>(sizeof address), size);
    if (result != 0 || size != static_cast<int>(sizeof address) || address == 0) {
        return none;
    }
    // The device hands its snapshot's address over as an integer.
    return *reinterpret_cast<const Json::Value*>(address);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace kt9::host
