/*
 * Hands the host a list with one provider, whose create() makes a new KT9_RS per call.
 */
#include "plugin/KT9_RSProvider.h"

#include "device/KT9_RS.h"

KT9_RSProvider::~KT9_RSProvider() = default;

SMDSPDevice* KT9_RSProvider::create() const {
    return new KT9_RS();
}

extern "C" ProviderList get_providers() {
    return {std::make_shared<KT9_RSProvider>()};
}
