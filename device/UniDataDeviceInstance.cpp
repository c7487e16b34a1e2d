// The one place where the shared device template is instantiated.
#include "alarm/AnalogReport.ipp"
#include "alarm/SignalThresholds.ipp"
#include "config/DeviceSettings.ipp"
#include "config/SignalMapFile.ipp"
#include "config/ThresholdSettings.ipp"
#include "device/KT9_RS.h"
#include "device/ReportingPass.ipp"
#include "device/RoundCompletion.ipp"
#include "device/UniDataDevice.ipp"

template class UniDataDevice<KT9_RS_Data_t, SPModbus, 5156>;
