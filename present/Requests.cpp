#include "device/Clock.h"
#include "device/DiagnosticLine.h"
#include "device/KT9_RS.h"
#include "present/CompactJson.h"
#include "present/RequestCodes.h"
#include "present/RequestInput.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Data this old or older no longer count as current.
const boost::posix_time::seconds kStaleAge(61);

}  // namespace

float KT9_RS::Get_Value(unsigned /*index*/, const std::string& /*name*/) const {
    bool ready = false;
    boost::posix_time::ptime last;
    {
        // Not mutex_: a host may ask from inside a report made under it.
        std::lock_guard<std::mutex> lock(stampMutex_);
        ready = dataReady_;
        last = lastUpdate_;
    }
    if (!ready) {
        throw std::out_of_range("数据未就绪");
    }
    const boost::posix_time::ptime now = kt9::clock::LocalNow();
    if (last.is_special() || now - last >= kStaleAge) {
        throw std::out_of_range("数据已超时");
    }
    throw std::out_of_range("不支持变量");
}

int KT9_RS::DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                            int& outSize) {
    kt9::DiagnosticLine("KT9_RS::DeviceIoControl ", code);
    switch (code) {
        case kt9::kWriteSingleRequest: {
            const auto write = kt9::ReadSingleWrite(in, inLen);
            if (!write) {
                return -1;
            }
            // Retag and send as one step, or a poll step could retag in between
            // and take the echo for a register block.
            const auto line = HoldLine();
            pollStep_ = code;
            ctrlResult_ = -1;
            OpenPort();
            ctrlExpect_ = write->values[0];
            modbus_write_register(write->address, write->values[0]);
            return 0;
        }
        case kt9::kWriteMultipleRequest: {
            const auto write = kt9::ReadMultipleWrite(in, inLen);
            if (!write) {
                return -1;
            }
            const auto line = HoldLine();
            pollStep_ = code;
            ctrlResult_ = -1;
            OpenPort();
            ctrlExpect_ = write->count;
            modbus_write_registers(write->address, write->count, write->values.data());
            return 0;
        }
        case kt9::kSignalQueryRequest:
        case kt9::kModeSignalQueryRequest: {
            if (in == nullptr || inLen < 0) {
                return -1;
            }
            pollStep_ = code;
            ctrlResult_ = -1;
            OpenPort();
            const bool checked = code == kt9::kSignalQueryRequest || b_mode_ != 1;
            if (checked && !kt9::IsSignalQueryBody(in, inLen)) {
                return -1;
            }
            return SMDVDevice::DeviceIoControl(code, in, inLen, out, outLen, outSize);
        }
        case kt9::kSnapshotTextRequest: {
            GenJsonData();
            std::string text;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                text = kt9::CompactJson(jsonData_);
            }
            return kt9::PutOutput(text.data(), text.size(), out, outLen, outSize);
        }
        case kt9::kSnapshotAddressRequest: {
            GenJsonData();
            // The host takes the address of the live object.
            const auto snapshot = reinterpret_cast<std::uintptr_t>(&jsonData_);
            return kt9::PutOutput(&snapshot, sizeof snapshot, out, outLen, outSize);
        }
        default: {
            // The host reads the outcome of the last write here unless the
            // framework answers the code itself.
            const std::int32_t result = ctrlResult_;
            if (out != nullptr && outLen >= static_cast<int>(sizeof result)) {
                std::memcpy(out, &result, sizeof result);
                outSize = sizeof result;
            } else {
                outSize = 0;
            }
            return SMDVDevice::DeviceIoControl(code, in, inLen, out, outLen, outSize);
        }
    }
}
