#pragma once

#include <memory>
#include <vector>

class SMDSPDevice;

class Provider {
public:
    Provider() = default;
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    virtual ~Provider();
};

// Makes serial-line devices of one type; the caller owns what create() returns.
class SMDSPDeviceProvider : public Provider {
public:
    ~SMDSPDeviceProvider() override;
    virtual SMDSPDevice* create() const = 0;
};

using ProviderList = std::vector<std::shared_ptr<Provider>>;
// Signature of the entry every plug-in exports.
using GetProvidersFn = ProviderList (*)();
