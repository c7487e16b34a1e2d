#include "smd/SPModbus.h"

#include "smd/ModbusCrc.h"
#include "smd/SMDController.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kExceptionBit = 0x80;

std::uint16_t BigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8U) | bytes[1]);
}

void PutBigEndianWord(std::uint8_t* bytes, int value) {
    bytes[0] = static_cast<std::uint8_t>((static_cast<unsigned>(value) >> 8U) & 0xFFU);
    bytes[1] = static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFU);
}

bool CrcMatches(const std::uint8_t* frame, std::size_t size) {
    const std::uint16_t crc = smd::ModbusCrc16(frame, size - 2);
    return frame[size - 2] == (crc & 0xFFU) && frame[size - 1] == (crc >> 8U);
}

bool IsRegisterAddress(int address) {
    return address >= 0 && address <= 0xFFFF;
}

}  // namespace

SPModbus::~SPModbus() = default;

int SPModbus::on_error() {
    // One write of the whole line: devices on other threads print too.
    static const char kLine[] = "SPModbus get error\n";
    std::cout.write(kLine, sizeof kLine - 1);
    std::cout.flush();
    return 0;
}

int SPModbus::modbus_read_registers(int start, int count) {
    if (!IsRegisterAddress(start) || count < 1 || count > kMaxReadRegisters) {
        return -1;
    }
    std::uint8_t pdu[5] = {kReadHolding};
    PutBigEndianWord(pdu + 1, start);
    PutBigEndianWord(pdu + 3, count);
    return SendRequest(count, pdu, sizeof pdu);
}

int SPModbus::modbus_write_register(int address, int value) {
    if (!IsRegisterAddress(address) || value < 0 || value > 0xFFFF) {
        return -1;
    }
    std::uint8_t pdu[5] = {kWriteSingle};
    PutBigEndianWord(pdu + 1, address);
    PutBigEndianWord(pdu + 3, value);
    return SendRequest(1, pdu, sizeof pdu);
}

int SPModbus::modbus_write_registers(int start, int count, const unsigned short* values) {
    if (!IsRegisterAddress(start) || count < 1 || count > kMaxWriteRegisters || values == nullptr) {
        return -1;
    }
    std::uint8_t pdu[6 + 2 * kMaxWriteRegisters] = {kWriteMultiple};
    PutBigEndianWord(pdu + 1, start);
    PutBigEndianWord(pdu + 3, count);
    pdu[5] = static_cast<std::uint8_t>(2 * count);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        PutBigEndianWord(pdu + 6 + 2 * i, values[i]);
    }
    return SendRequest(count, pdu, 6 + 2 * static_cast<std::size_t>(count));
}

int SPModbus::SendRequest(int registers, const std::uint8_t* pdu, std::size_t pduSize) {
    std::uint8_t frame[1 + 6 + 2 * kMaxWriteRegisters + 2];
    frame[0] = slave_;
    std::memcpy(frame + 1, pdu, pduSize);
    const std::uint16_t crc = smd::ModbusCrc16(frame, 1 + pduSize);
    frame[1 + pduSize] = static_cast<std::uint8_t>(crc & 0xFFU);
    frame[2 + pduSize] = static_cast<std::uint8_t>(crc >> 8U);
    // RTU answers carry no request id: they are matched to the last request by
    // order alone. So the request expected and the frame on the line must
    // change together, or a poll read and a host's write sent from two threads
    // could cross, and one's answer would be taken for the other's.
    std::lock_guard<std::recursive_mutex> order(lineMutex_);
    {
        std::lock_guard<std::mutex> lock(exchangeMutex_);
        expectedFunction_ = pdu[0];
        expectedRegisters_ = registers;
        rxSize_ = 0;
        awaitingAnswer_ = true;
    }
    return SendData(frame, static_cast<unsigned>(pduSize + 3));
}

int SPModbus::process(unsigned char* data, unsigned size) {
    // An answer is judged and handed on wholly before or after a request
    // path's retag and send, never in between: there it would be taken for
    // the new request's answer.
    const std::lock_guard<std::recursive_mutex> line(lineMutex_);
    int registers = 0;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(exchangeMutex_);
        if (expectedFunction_ == 0 || data == nullptr) {
            return 0;  // nothing asked for: stray bytes on the line are dropped
        }
        const std::size_t taken = std::min<std::size_t>(size, rx_.size() - rxSize_);
        std::memcpy(rx_.data() + rxSize_, data, taken);
        rxSize_ += taken;
        registers = TakeAnswer(error);
        if (registers == 0) {
            return 0;
        }
        expectedFunction_ = 0;
        rxSize_ = 0;
        awaitingAnswer_ = false;
    }
    if (registers < 0) {
        Fail(error);
        return on_error();
    }
    failedExchanges_ = 0;
    return process_payload(replyRegs_, static_cast<unsigned>(registers));
}

int SPModbus::TakeAnswer(std::string& error) {
    const std::uint8_t* frame = rx_.data();
    if (rxSize_ < 2) {
        return 0;
    }
    if (frame[0] != slave_) {
        error = "answer from slave " + std::to_string(frame[0]) + ", expected " +
                std::to_string(slave_);
        return -1;
    }
    const std::uint8_t function = frame[1];
    if (function == (expectedFunction_ | kExceptionBit)) {
        if (rxSize_ < 5) {
            return 0;
        }
        error =
            CrcMatches(frame, 5) ? "exception answer, code " + std::to_string(frame[2]) : "bad CRC";
        return -1;
    }
    if (function != expectedFunction_) {
        error = "answer with function " + std::to_string(function) + ", expected " +
                std::to_string(expectedFunction_);
        return -1;
    }
    if (function == kReadHolding) {
        if (rxSize_ < 3) {
            return 0;
        }
        const std::size_t byteCount = frame[2];
        if (byteCount != 2 * static_cast<std::size_t>(expectedRegisters_)) {
            error = "answer with " + std::to_string(byteCount) + " data bytes, expected " +
                    std::to_string(2 * expectedRegisters_);
            return -1;
        }
        if (rxSize_ < 5 + byteCount) {
            return 0;
        }
        if (!CrcMatches(frame, 5 + byteCount)) {
            error = "bad CRC";
            return -1;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(expectedRegisters_); ++i) {
            replyRegs_[i] = BigEndianWord(frame + 3 + 2 * i);
        }
        return expectedRegisters_;
    }
    // Write echo: address and value (06) or address and count (16).
    if (rxSize_ < 8) {
        return 0;
    }
    if (!CrcMatches(frame, 8)) {
        error = "bad CRC";
        return -1;
    }
    if (function == kWriteSingle) {
        replyRegs_[0] = BigEndianWord(frame + 4);
        replyRegs_[1] = BigEndianWord(frame + 2);
    } else {
        replyRegs_[0] = kWriteMultiple;
        replyRegs_[1] = BigEndianWord(frame + 4);
    }
    return 2;
}

void SPModbus::on_timeout() {
    {
        std::lock_guard<std::mutex> lock(exchangeMutex_);
        if (expectedFunction_ == 0) {
            return;
        }
        expectedFunction_ = 0;
        rxSize_ = 0;
        awaitingAnswer_ = false;
    }
    Fail("response time-out");
    on_error();
}

// The caller has already ended the exchange under the lock; clearing it again
// here could wipe a request another thread has sent since.
void SPModbus::Fail(const std::string& what) {
    ++failedExchanges_;
    if (auto controller = Controller()) {
        controller->OnLineError(*this, what);
    }
}
