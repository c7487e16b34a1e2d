#pragma once

#include <cstdint>
#include <string>

// Root of the host's device interface. The virtual operations are declared in
// the order of the host's virtual table; plug-ins built against the real
// framework depend on that order, so never reorder or insert.
class VDeviceInterface {
public:
    VDeviceInterface() = default;
    VDeviceInterface(const VDeviceInterface&) = delete;
    VDeviceInterface& operator=(const VDeviceInterface&) = delete;

    // Throws std::out_of_range("数据未就绪") unless a device answers otherwise.
    virtual float Get_Value(unsigned index, const std::string& name) const;
    virtual bool LoadFromCache(const std::string& bytes);
    virtual bool LoadFromCache(const unsigned char* data, int size) = 0;
    virtual std::uint32_t DataId() const;
    virtual const std::string& DeviceType() const;
    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& outSize) = 0;
    virtual void RoundDone() = 0;
    virtual bool UseControllerDb();
    virtual ~VDeviceInterface();

protected:
    std::uint32_t dataId_ = 0;
    std::string deviceType_;
    bool useControllerDb_ = false;
};
