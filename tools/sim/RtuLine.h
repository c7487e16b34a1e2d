#pragma once

#include <modbus/modbus.h>

#include <memory>
#include <string>

namespace kt9::sim {

// Serial line parameters as libmodbus takes them.
struct LineParameters {
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'
    int dataBits = 8;
    int stopBits = 1;
};

// A libmodbus RTU context bound to a line: either a serial device that
// libmodbus opens and configures, or a descriptor someone else owns (a pty).
class RtuLine {
public:
    // Throws std::runtime_error when the device cannot be opened.
    static RtuLine Open(const std::string& device, const LineParameters& line);
    // Uses `fd` as it is; the caller keeps it open for the life of the line.
    static RtuLine OnDescriptor(int fd);

    RtuLine(RtuLine&&) noexcept;
    RtuLine& operator=(RtuLine&&) noexcept;
    ~RtuLine();

    modbus_t* Context() const { return context_.get(); }
    int Descriptor() const;

private:
    struct Closer {
        bool connected = false;
        void operator()(modbus_t* context) const;
    };
    explicit RtuLine(std::unique_ptr<modbus_t, Closer> context);

    std::unique_ptr<modbus_t, Closer> context_;
};

}  // namespace kt9::sim
