#include "device/KT9_RS.h"

#include <stdexcept>

float KT9_RS::Get_Value(unsigned /*index*/, const std::string& /*name*/) const {
    throw std::out_of_range("数据未就绪");
}

int KT9_RS::DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                            int& outSize) {
    return SMDVDevice::DeviceIoControl(code, in, inLen, out, outLen, outSize);
}
