#pragma once

#include "smd/Provider.h"

class KT9_RSProvider : public SMDSPDeviceProvider {
public:
    ~KT9_RSProvider() override;
    // The caller owns the device and deletes it through its virtual destructor.
    SMDSPDevice* create() const override;
};

extern "C" __attribute__((visibility("default"))) ProviderList get_providers();
