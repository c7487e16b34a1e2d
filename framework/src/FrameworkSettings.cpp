#include "smd/SPModbus.h"

bool SPModbus::InitSetting(const Json::Value& /*settings*/) { return true; }
