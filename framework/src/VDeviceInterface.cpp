/*
 * Holds the defaults common to devices: plain reads of stored fields, and a string form of
 * LoadFromCache() that forwards to the pointer form.
 */
#include "smd/VDeviceInterface.h"

#include <stdexcept>

VDeviceInterface::~VDeviceInterface() = default;

float VDeviceInterface::Get_Value(unsigned /*index*/, const std::string& /*name*/) const {
    throw std::out_of_range("数据未就绪");
}

// The length travels with the pointer, so zero bytes inside the cache data do not cut it short.
bool VDeviceInterface::LoadFromCache(const std::string& bytes) {
    return LoadFromCache(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
}

std::uint32_t VDeviceInterface::DataId() const {
    return dataId_;
}

const std::string& VDeviceInterface::DeviceType() const {
    return deviceType_;
}

bool VDeviceInterface::UseControllerDb() {
    return useControllerDb_;
}
