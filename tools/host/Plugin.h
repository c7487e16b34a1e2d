#pragma once

#include "smd/Provider.h"
#include "smd/SPModbus.h"

#include <memory>
#include <string>

namespace kt9::host {

// The plug-in library, open for the life of the object.
class PluginLibrary {
public:
    // Throws std::runtime_error with dlerror()'s text.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& Path() const { return path_; }
    // The providers of get_providers().
    ProviderList Providers() const;

private:
    std::string path_;
    void* handle_ = nullptr;
};

struct DeviceDeleter {
    void operator()(SPModbus* device) const { delete device; }
};
using DevicePtr = std::unique_ptr<SPModbus, DeviceDeleter>;

// A new device of the first serial-line provider that makes Modbus devices;
// null when none does.
DevicePtr CreateModbusDevice(const ProviderList& providers);

// A device of the plug-in's serial-line provider and what keeps its code
// loaded. Members go in reverse order: the device, the providers, then the
// library, so that no code is unloaded while an object of it lives.
class PluginDevice {
public:
    // Throws std::runtime_error when the plug-in has no Modbus device to offer.
    explicit PluginDevice(const std::string& path);

    SPModbus& Device() const { return *device_; }

private:
    PluginLibrary library_;
    ProviderList providers_;
    DevicePtr device_;
};

}  // namespace kt9::host
