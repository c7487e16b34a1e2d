/*
 * Loads the built plug-in with dlopen, finds get_providers by name and uses what it returns as a
 * host would. The handle's owner is declared first in both tests, so it is destroyed last:
 * providers and devices run code from the library and must be gone before dlclose.
 */
#include "smd/Provider.h"
#include "smd/SMDSPDevice.h"
#include "tests/support/RecordingController.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kt9::testing {
namespace {

// The plug-in as the host loads it; closed when the test ends.
class LoadedPlugin {
public:
    // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not in
    // the middle of a test.
    LoadedPlugin() : handle_(dlopen(KT9_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedPlugin() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    void* Handle() const { return handle_; }
    GetProvidersFn Entry() const {
        return reinterpret_cast<GetProvidersFn>(dlsym(handle_, "get_providers"));
    }

private:
    void* handle_;
};

TEST(Plugin, HandsOutOneProviderPerCall) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.Handle(), nullptr) << dlerror();
    const GetProvidersFn getProviders = plugin.Entry();
    ASSERT_NE(getProviders, nullptr);

    ProviderList first = getProviders();
    ProviderList second = getProviders();
    ASSERT_EQ(first.size(), 1U);
    ASSERT_EQ(second.size(), 1U);
    EXPECT_NE(first[0], second[0]);
    // A count of 1 means the plug-in keeps no shared reference of its own; the caller alone
    // decides the provider's lifetime.
    EXPECT_EQ(first[0].use_count(), 1);
    EXPECT_NE(dynamic_cast<SMDSPDeviceProvider*>(first[0].get()), nullptr);
}

TEST(Plugin, CreatesADeviceThatShipsAZeroRecord) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.Handle(), nullptr) << dlerror();
    const GetProvidersFn getProviders = plugin.Entry();
    ASSERT_NE(getProviders, nullptr);
    ProviderList providers = getProviders();
    auto* provider = dynamic_cast<SMDSPDeviceProvider*>(providers.at(0).get());
    ASSERT_NE(provider, nullptr);

    // create() returns a bare pointer that the caller owns.
    std::unique_ptr<SMDSPDevice> device(provider->create());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DeviceType(), "kt9_rs");
    EXPECT_EQ(device->GetChildVDevice(0), nullptr);
    EXPECT_TRUE(device->GetAllChildVDevices().empty());

    auto host = std::make_shared<RecordingController>();
    device->Init(host, 77, Json::Value());
    EXPECT_EQ(device->DataId(), 77U);
    VDeviceInterface& asHost = *device;
    ::testing::internal::CaptureStdout();
    // No answer was processed before this round ends, so the register words still hold their
    // initial zeros.
    asHost.RoundDone();
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(host->sendSp.size(), 1U);
    const auto& sent = host->sendSp[0];
    EXPECT_EQ(sent.dataId, 5156);
    ASSERT_EQ(sent.bytes.size(), 551U);
    // The last 7 of the 551 bytes are the time stamp, which depends on the clock and is left out.
    EXPECT_TRUE(std::all_of(sent.bytes.begin(), sent.bytes.begin() + 544,
                            [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(host->history.size(), 1U);
}

}  // namespace
}  // namespace kt9::testing
