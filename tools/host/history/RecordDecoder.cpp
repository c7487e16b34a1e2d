#include "tools/host/history/RecordDecoder.h"

#include "present/SnapshotKeys.h"
#include "record/RecordAccess.h"
#include "tools/host/SnapshotRequest.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kt9::host {
namespace {

// The stamp as the snapshot writes it ("2024-3-5 7:4:9"), from the stored
// bytes: loading stamps the record anew with the time of the loading.
std::string StoredStampText(const std::string& record) {
    KT9_RS_Data_t data{};
    std::memcpy(&data, record.data(), sizeof data);
    const RecordStamp stamp = StampOf(data);
    char text[64] = {};
    std::snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u", stamp.year, stamp.month, stamp.day,
                  stamp.hour, stamp.minute, stamp.second);
    return text;
}

}  // namespace

RecordDecoder::RecordDecoder(const std::string& pluginPath)
    : library_(pluginPath), providers_(library_.Providers()) {
    if (!CreateModbusDevice(providers_)) {
        throw std::runtime_error(pluginPath + " offers no Modbus serial-line device");
    }
}

std::optional<Json::Value> RecordDecoder::Decode(unsigned dataId, const std::string& record) const {
    // A new device for each record: a device builds its snapshot at most once
    // per stamp, and two records loaded within one second share a stamp.
    const DevicePtr device = CreateModbusDevice(providers_);
    device->Init(discard_, dataId, Json::Value());
    device->InitV(nullptr, dataId, Json::Value());
    if (!device->LoadFromCache(record)) {
        return std::nullopt;
    }
    Json::Value snapshot = FetchSnapshot(*device);
    if (record.size() == sizeof(KT9_RS_Data_t) && snapshot.isObject() &&
        snapshot.isMember(kStampKey)) {
        snapshot[kStampKey] = StoredStampText(record);
    }
    return snapshot;
}

}  // namespace kt9::host
