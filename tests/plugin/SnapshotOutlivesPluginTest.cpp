#include "present/RequestCodes.h"
#include "smd/Provider.h"
#include "smd/SMDSPDevice.h"
#include "tests/support/RecordingController.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

// Copies the snapshot that request 803 hands out from a device of a freshly
// loaded plug-in, after one round; the device and the library are gone when
// this returns.
Json::Value CopyOfSnapshotFromUnloadedPlugin() {
    void* library = dlopen(KT9_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) {
        return Json::Value();
    }
    Json::Value copy;
    {
        const auto getProviders = reinterpret_cast<GetProvidersFn>(dlsym(library, "get_providers"));
        EXPECT_NE(getProviders, nullptr);
        if (getProviders == nullptr) {
            dlclose(library);
            return Json::Value();
        }
        ProviderList providers = getProviders();
        auto* provider = dynamic_cast<SMDSPDeviceProvider*>(providers.at(0).get());
        EXPECT_NE(provider, nullptr);
        std::unique_ptr<SMDSPDevice> device(provider->create());
        auto host = std::make_shared<RecordingController>();
        device->Init(host, 77, Json::Value());

        // Words of every encoding that is a text: a state word, the on/off
        // word and the first alarm word.
        std::vector<std::uint16_t> words(270, 0);
        words[86] = 21;  // register 1024
        words[87] = 1;   // register 1280
        std::vector<unsigned char> record(551, 0);
        std::memcpy(record.data() + 4, words.data(), words.size() * 2);
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(device->LoadFromCache(record.data(), static_cast<int>(record.size())));

        // The text request too: nothing it leaves behind may keep the
        // library loaded.
        std::vector<char> text(std::size_t{64} * 1024);
        int outSize = 0;
        EXPECT_EQ(device->DeviceIoControl(kSnapshotTextRequest, nullptr, 0, text.data(),
                                          static_cast<int>(text.size()), outSize),
                  0);
        // The address comes as the bytes of a pointer.
        const Json::Value* live = nullptr;
        EXPECT_EQ(device->DeviceIoControl(kSnapshotAddressRequest, nullptr, 0, &live, sizeof(void*),
                                          outSize),
                  0);
        ::testing::internal::GetCapturedStdout();
        if (live != nullptr) {
            copy = *live;
        }
        // The host lets go of everything the plug-in made before unloading it.
        device.reset();
        providers.clear();
    }
    EXPECT_EQ(dlclose(library), 0) << dlerror();
    void* again = dlopen(KT9_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, nullptr) << "the plug-in is still loaded";
    if (again != nullptr) {
        dlclose(again);
    }
    return copy;
}

TEST(PluginUnload, ACopiedSnapshotOutlivesTheDeviceAndTheLibrary) {
    const Json::Value snapshot = CopyOfSnapshotFromUnloadedPlugin();
    ASSERT_TRUE(snapshot.isObject());
    EXPECT_EQ(snapshot["监控开关机"].asString(), "开机");
    EXPECT_EQ(snapshot["内风机"].asString(), "关闭");
    EXPECT_EQ(snapshot["回风高温告警"].asString(), "告警");
    EXPECT_EQ(snapshot["回风低温告警"].asString(), "正常");
    EXPECT_TRUE(snapshot["AlertArray"]["回风高温告警"].asBool());
    EXPECT_EQ(snapshot["1#回风温度"].asDouble(), 0.0);
    // Every text member is read whole, as a host that keeps the copy would.
    std::size_t texts = 0;
    for (const Json::Value& member : snapshot) {
        if (member.isString()) {
            texts += member.asString().empty() ? 0 : 1;
        }
    }
    // 17 state words, the on/off word, 71 alarm texts and "更新时间".
    EXPECT_EQ(texts, 17U + 1U + 71U + 1U);
}

}  // namespace
}  // namespace kt9::testing
