#pragma once

#include "smd/Provider.h"

class KT9_RSProvider : public SMDSPDeviceProvider {
public:
    ~KT9_RSProvider() override;
    // The caller owns the device and deletes it through its virtual destructor.
    SMDSPDevice* create() const override;
};

// The host is C++ and looks the entry up by its unmangled name, so a C++
// return type is safe here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" __attribute__((visibility("default"))) ProviderList get_providers();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
