#pragma once

#include "device/Clock.h"
#include "device/UniDataDevice.h"
#include "smd/get_ttime.h"

#include <cstddef>
#include <cstring>
#include <iostream>

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::LoadFromCache(const unsigned char* data, int size) {
    if (data == nullptr || size != static_cast<int>(sizeof(Data))) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(&data_, data, sizeof(Data));
        this->dataReady_ = true;
    }
    this->RoundDone();
    return true;
}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RoundDone() {
    {
        // The request path reads the stamp and the readiness flag; hold the
        // lock only for these writes, never across the calls out below.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!this->dataReady_) {
            this->dataReady_ = true;
        }
        this->lastUpdate_ = kt9::clock::LocalNow();
        ++completedRounds_;
        const ttime_t stamp = get_ttime(this->lastUpdate_);
        std::memcpy(reinterpret_cast<unsigned char*>(&data_) + offsetof(Data, timeStamp), &stamp,
                    sizeof(data_.timeStamp));
    }
    const auto* record = reinterpret_cast<const unsigned char*>(&data_);
    this->SendSP(SpDataId, record, sizeof(Data), false);
    this->Reset();
    this->thresholdFlag_ = 0;
    this->checkSeq_ = 1;
    this->RunCheckThreshold();
    RunReportingPass();
    std::cout << "rvSize is " << this->ruleValues_.size() << std::endl;
    this->thresholdFlag_ |= this->DoBatchCheckThreshold(this->ruleValues_);
    this->SaveDeviceHistory(record, sizeof(Data));
    this->ruleValues_.clear();
}
