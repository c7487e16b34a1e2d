#include "device/KT9_RS.h"
#include "smd/Provider.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The vtable slot a pointer to a virtual member function designates, or -1
// for a non-virtual one. Itanium ABI: ptr holds 1 + the byte offset in the
// vtable. ARM ABI: the virtual flag is the low bit of the adjustment and ptr
// holds the byte offset.
template <typename Pmf>
std::ptrdiff_t VtableSlot(Pmf pmf) {
    static_assert(sizeof(Pmf) == 2 * sizeof(std::ptrdiff_t), "Itanium-style member pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &pmf, sizeof words);
    const auto entry = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
    return (words[1] & 1) != 0 ? words[0] / entry : -1;
#else
    return (words[0] & 1) != 0 ? (words[0] - 1) / entry : -1;
#endif
}

using Slots = std::vector<std::pair<std::string, std::ptrdiff_t>>;

// The host calls the device through slots fixed in its own build, so the
// operations must keep the host's order. The destructor takes two entries
// (complete and deleting) between UseControllerDb and Reset.
TEST(VirtualTable, DeviceOperationsKeepTheHostSlotOrder) {
    using LoadBytes = bool (VDeviceInterface::*)(const std::string&);
    using LoadBuffer = bool (VDeviceInterface::*)(const unsigned char*, int);
    const Slots slots = {
        {"Get_Value", VtableSlot(&KT9_RS::Get_Value)},
        {"LoadFromCache(string)", VtableSlot(static_cast<LoadBytes>(&KT9_RS::LoadFromCache))},
        {"LoadFromCache(bytes)", VtableSlot(static_cast<LoadBuffer>(&KT9_RS::LoadFromCache))},
        {"DataId", VtableSlot(&KT9_RS::DataId)},
        {"DeviceType", VtableSlot(&KT9_RS::DeviceType)},
        {"DeviceIoControl", VtableSlot(&KT9_RS::DeviceIoControl)},
        {"RoundDone", VtableSlot(&KT9_RS::RoundDone)},
        {"UseControllerDb", VtableSlot(&KT9_RS::UseControllerDb)},
        {"Reset", VtableSlot(&KT9_RS::Reset)},
        {"InitV", VtableSlot(&KT9_RS::InitV)},
        {"Init", VtableSlot(&KT9_RS::Init)},
        {"InitSetting", VtableSlot(&KT9_RS::InitSetting)},
        {"IsSupportDevice", VtableSlot(&KT9_RS::IsSupportDevice)},
        {"GetChildVDevice", VtableSlot(&KT9_RS::GetChildVDevice)},
        {"GetAllChildVDevices", VtableSlot(&KT9_RS::GetAllChildVDevices)},
        {"SendSP", VtableSlot(&KT9_RS::SendSP)},
        {"SendDelayData", VtableSlot(&KT9_RS::SendDelayData)},
        {"SendDoData", VtableSlot(&KT9_RS::SendDoData)},
        {"ReadDi", VtableSlot(&KT9_RS::ReadDi)},
        {"ReadAi", VtableSlot(&KT9_RS::ReadAi)},
        {"Get_SP_Value", VtableSlot(&KT9_RS::Get_SP_Value)},
        {"RefreshStatus", VtableSlot(&KT9_RS::RefreshStatus)},
        {"process", VtableSlot(&KT9_RS::process)},
        {"IsProcessing", VtableSlot(&KT9_RS::IsProcessing)},
        {"IsStalled", VtableSlot(&KT9_RS::IsStalled)},
        {"SendData", VtableSlot(&KT9_RS::SendData)},
        {"SendParityData", VtableSlot(&KT9_RS::SendParityData)},
        {"OpenPort", VtableSlot(&KT9_RS::OpenPort)},
        {"ClosePort", VtableSlot(&KT9_RS::ClosePort)},
        {"process_payload", VtableSlot(&KT9_RS::process_payload)},
        {"on_error", VtableSlot(&KT9_RS::on_error)},
        {"RunCheckThreshold", VtableSlot(&KT9_RS::RunCheckThreshold)},
        {"GenJsonData", VtableSlot(&KT9_RS::GenJsonData)},
    };
    std::ptrdiff_t expected = 0;
    for (const auto& [name, slot] : slots) {
        EXPECT_EQ(slot, expected) << name;
        expected += name == "UseControllerDb" ? 3 : 1;
    }
}

TEST(VirtualTable, ProviderCreateFollowsTheDestructor) {
    EXPECT_EQ(VtableSlot(&SMDSPDeviceProvider::create), 2);
}

TEST(VirtualTable, HelpersOutsideTheTableAreNotVirtual) {
    EXPECT_EQ(VtableSlot(&KT9_RS::SaveDeviceHistory), -1);
    EXPECT_EQ(VtableSlot(&KT9_RS::modbus_read_registers), -1);
}

}  // namespace
