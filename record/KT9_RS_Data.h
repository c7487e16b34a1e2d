#pragma once

#include <cstddef>
#include <cstdint>

// The record shipped to the host, stored as history and loaded back from the
// cache: a stored format, so the layout binds byte for byte. Register words
// are raw holding-register values in host byte order.
#pragma pack(push, 1)
struct KT9_RS_Data_t {
    std::uint32_t dataId;            // the device's data id, little-endian
    std::uint16_t airBlock[21];      // registers 256..276
    std::uint16_t electricBlock[2];  // registers 279..280
    std::uint16_t circuitBlock[15];  // registers 281..295
    std::uint16_t extTempBlock[6];   // registers 298..303
    std::uint16_t extHumidBlock[6];  // registers 316..321
    std::uint16_t stateBlock[28];    // registers 512..539
    std::uint16_t setpointBlock[8];  // registers 768..775
    std::uint16_t onOffBlock[1];     // register 1024
    std::uint16_t alarmBlockA[75];   // registers 1280..1354
    std::uint16_t alarmBlockB[108];  // registers 1355..1462
    std::uint8_t timeStamp[7];       // year (16-bit), month, day, hour, minute, second
};
#pragma pack(pop)

static_assert(sizeof(KT9_RS_Data_t) == 551, "the record is a 551-byte stored format");
static_assert(offsetof(KT9_RS_Data_t, dataId) == 0);
static_assert(offsetof(KT9_RS_Data_t, airBlock) == 4);
static_assert(offsetof(KT9_RS_Data_t, electricBlock) == 46);
static_assert(offsetof(KT9_RS_Data_t, circuitBlock) == 50);
static_assert(offsetof(KT9_RS_Data_t, extTempBlock) == 80);
static_assert(offsetof(KT9_RS_Data_t, extHumidBlock) == 92);
static_assert(offsetof(KT9_RS_Data_t, stateBlock) == 104);
static_assert(offsetof(KT9_RS_Data_t, setpointBlock) == 160);
static_assert(offsetof(KT9_RS_Data_t, onOffBlock) == 176);
static_assert(offsetof(KT9_RS_Data_t, alarmBlockA) == 178);
static_assert(offsetof(KT9_RS_Data_t, alarmBlockB) == 328);
static_assert(offsetof(KT9_RS_Data_t, timeStamp) == 544);

namespace kt9 {

constexpr std::size_t kRecordSize = sizeof(KT9_RS_Data_t);
constexpr std::size_t kTimeStampOffset = offsetof(KT9_RS_Data_t, timeStamp);
constexpr std::size_t kTimeStampSize = 7;

}  // namespace kt9
