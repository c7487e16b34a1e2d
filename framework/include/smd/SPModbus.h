#pragma once

#include "smd/SMDSPDevice.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Modbus RTU master for one slave. Builds requests (functions 03, 06, 16),
// reassembles the answer from the bytes the host feeds to process(), checks
// slave, function, byte count and CRC, and only then hands the registers to
// process_payload. Anything else ends the exchange through on_error().
class SPModbus : public SMDSPDevice {
public:
    using tab_type = const std::uint16_t*;

    static constexpr int kMaxReadRegisters = 125;
    static constexpr int kMaxWriteRegisters = 123;

    SPModbus() = default;
    ~SPModbus() override;

    bool InitSetting(const Json::Value& settings) override;
    int process(unsigned char* data, unsigned size) override;

    virtual int process_payload(tab_type regs, unsigned count) = 0;
    virtual int on_error();

    int modbus_read_registers(int start, int count);
    int modbus_write_register(int address, int value);
    int modbus_write_registers(int start, int count, const unsigned short* values);

    // Called by the host when its response timer runs out.
    void on_timeout();

    std::uint8_t SlaveAddress() const { return slave_; }

protected:
    // A request path that retags the exchange (pollStep_) and then sends holds
    // this across both, so that the poll path cannot retag in between and take
    // the answer for one of its own.
    std::unique_lock<std::recursive_mutex> HoldLine() {
        return std::unique_lock<std::recursive_mutex>(lineMutex_);
    }

    // Tag of the exchange in flight; written by the poll path and the request path.
    std::atomic<int> pollStep_{0};
    std::uint16_t replyRegs_[kMaxReadRegisters] = {};
    std::uint8_t slave_ = 1;

private:
    // Longest RTU answer: 03 with 125 registers (5 + 250 bytes).
    static constexpr std::size_t kMaxFrame = 5 + 2 * kMaxReadRegisters;

    // Frames `pdu` (its first byte is the function) for our slave and sends it;
    // the answer is expected to carry `registers` registers.
    int SendRequest(int registers, const std::uint8_t* pdu, std::size_t pduSize);
    // Returns the registers of a complete, valid answer, 0 while more bytes are
    // needed and -1 (with `error` set) for a bad answer.
    int TakeAnswer(std::string& error);
    void Fail(const std::string& what);

    // Held from setting up a request until its frame is sent, and while an
    // answer is taken and handed on. Recursive: a host may answer inside
    // SendData, and the answer sends the next request.
    std::recursive_mutex lineMutex_;
    std::mutex exchangeMutex_;  // guards the exchange state below
    std::uint8_t expectedFunction_ = 0;
    int expectedRegisters_ = 0;
    std::array<std::uint8_t, kMaxFrame> rx_{};
    std::size_t rxSize_ = 0;
};
