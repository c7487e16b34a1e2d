#include "device/KT9_RS.h"

#include "present/RequestCodes.h"
#include "record/RecordAccess.h"
#include "record/RegisterBlocks.h"

#include <cstring>

namespace {

constexpr std::uint16_t kWriteMultipleFunction = 16;

}  // namespace

KT9_RS::KT9_RS() {
    deviceType_ = "kt9_rs";
    baudRate_ = 9600;
    optionFlag_ = 1;
}

KT9_RS::~KT9_RS() = default;

bool KT9_RS::InitSetting(const Json::Value& settings) {
    data_.dataId = DataId();
    return KT9_RS_Base::InitSetting(settings);
}

int KT9_RS::RefreshStatus() {
    SMDSPDevice::RefreshStatus();
    const auto& first = kt9::kRegisterBlocks.front();
    pollStep_ = first.step;
    modbus_read_registers(first.firstRegister, first.count);
    return 1;
}

int KT9_RS::process_payload(tab_type /*regs*/, unsigned /*count*/) {
    const int step = pollStep_;
    if (const kt9::RegisterBlock* block = kt9::BlockForStep(step)) {
        // Into the working copy: data_ changes only when the round completes.
        std::memcpy(kt9::RecordBytes(cycleData_) + block->recordOffset, replyRegs_,
                    2 * static_cast<std::size_t>(block->count));
        if (step == kt9::kLastPollStep) {
            cycleComplete_ = true;
            RoundDone();
            return 0;
        }
        const kt9::RegisterBlock& next = *kt9::BlockForStep(step + 1);
        // A write request may have retagged the exchange since `step` was read;
        // it wins, and this cycle is abandoned as if the write had come first.
        int expected = step;
        if (pollStep_.compare_exchange_strong(expected, next.step)) {
            modbus_read_registers(next.firstRegister, next.count);
        }
        return 1;
    }
    if (step == kt9::kWriteSingleRequest) {
        ctrlResult_ = replyRegs_[0] == ctrlExpect_ ? 1 : 3;
        Reset();
        return 0;
    }
    if (step == kt9::kWriteMultipleRequest) {
        ctrlResult_ =
            replyRegs_[0] == kWriteMultipleFunction && replyRegs_[1] == ctrlExpect_ ? 1 : 3;
        Reset();
        return 0;
    }
    return 1;
}
