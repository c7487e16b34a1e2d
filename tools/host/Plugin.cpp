/*
 * Opens a plug-in library, calls its get_providers and creates a device from the first provider
 * that yields a Modbus one. PluginDevice runs these steps through its member initialisers, so
 * their declaration order is also the order of the calls.
 */
#include "tools/host/Plugin.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kt9::host {

// RTLD_NOW makes an unresolved function fail here and not at its first call. When the constructor
// throws, the destructor does not run, so dlclose gets no null handle.
PluginLibrary::PluginLibrary(const std::string& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    }
}

PluginLibrary::~PluginLibrary() {
    dlclose(handle_);
}

ProviderList PluginLibrary::Providers() const {
    dlerror();
    void* symbol = dlsym(handle_, "get_providers");
    if (symbol == nullptr) {
        throw std::runtime_error(path_ + " has no get_providers");
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    const auto getProviders = reinterpret_cast<GetProvidersFn>(symbol);
    return getProviders();
}

PluginDevice::PluginDevice(const std::string& path)
    : library_(path), providers_(library_.Providers()), device_(CreateModbusDevice(providers_)) {
    if (!device_) {
        throw std::runtime_error(path + " offers no Modbus serial-line device");
    }
}

DevicePtr CreateModbusDevice(const ProviderList& providers) {
    for (const auto& provider : providers) {
        const auto* serial = dynamic_cast<const SMDSPDeviceProvider*>(provider.get());
        if (serial == nullptr) {
            continue;
        }
        SMDSPDevice* created = serial->create();
        // A null from create() also ends up here, and deleting null does nothing.
        auto* modbus = dynamic_cast<SPModbus*>(created);
        if (modbus == nullptr) {
            delete created;
            continue;
        }
        return DevicePtr(modbus);
    }
    return nullptr;
}

}  // namespace kt9::host
