#include "smd/SMDController.h"

SMDController::~SMDController() = default;

bool SMDController::SendSP(SMDVDevice& /*device*/, int /*dataId*/, const unsigned char* /*data*/,
                           unsigned /*size*/, bool /*urgent*/) {
    return true;
}

bool SMDController::SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* /*data*/,
                                      unsigned /*size*/) {
    return true;
}

bool SMDController::CheckThreshold(SMDVDevice& /*device*/, const std::string& /*signalId*/,
                                   const std::string& /*name*/, float /*value*/, int /*level*/) {
    return true;
}

bool SMDController::CheckThresholdBool(SMDVDevice& /*device*/, int /*level*/,
                                       const std::string& /*signalId*/,
                                       const std::string& /*signalId2*/,
                                       const std::string& /*name*/, const std::string& /*name2*/,
                                       bool /*active*/, unsigned short /*seq*/) {
    return true;
}

bool SMDController::CheckAOReport(SMDVDevice& /*device*/, const std::string& /*signalId*/,
                                  float /*value*/) {
    return true;
}

unsigned char SMDController::DoBatchCheckThreshold(SMDVDevice& /*device*/,
                                                   const std::vector<rule_value>& /*values*/) {
    return 0;
}

int SMDController::DeviceIoControl(SMDVDevice& /*device*/, int /*code*/, const void* /*in*/,
                                   int /*inLen*/, void* /*out*/, int /*outLen*/, int& /*outSize*/) {
    return 0;
}

bool SMDController::OpenPort(SMDSPDevice& /*device*/) {
    return true;
}

bool SMDController::ClosePort(SMDSPDevice& /*device*/) {
    return true;
}

int SMDController::SendData(SMDSPDevice& /*device*/, const unsigned char* /*data*/, unsigned size,
                            EnumParity /*parity*/) {
    return static_cast<int>(size);
}

void SMDController::OnLineError(SMDSPDevice& /*device*/, const std::string& /*what*/) {}
