/*
 * Builds and decodes Modbus RTU frames, and plays the slave side of a bus from an array of
 * registers. The answer builders lay out their fields and finish with WithCrc;
 * RegisterImage::Answer checks a request with ParseRequest and then picks a builder. RunPollCycle
 * closes the loop by feeding each answer back into the device from within its own send call.
 */
#include "tests/support/RtuFrames.h"

#include "smd/ModbusCrc.h"
#include "smd/SMDSPDevice.h"

namespace kt9::testing {
namespace {

// Register words go out high byte first, unlike the CRC: 0x0102 becomes 01 02.
void PutWord(Frame& frame, std::uint16_t word) {
    frame.push_back(static_cast<std::uint8_t>(word >> 8U));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

std::uint16_t WordAt(const Frame& frame, std::size_t offset) {
    return static_cast<std::uint16_t>((frame[offset] << 8U) | frame[offset + 1]);
}

}  // namespace

Frame WithCrc(Frame frame) {
    const std::uint16_t crc = smd::ModbusCrc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
    return frame;
}

Frame ReadAnswer(std::uint8_t slave, const std::vector<std::uint16_t>& registers) {
    // The byte count is a single byte, so at most 127 registers fit: 128 would give 256 and wrap
    // to 0.
    Frame frame{slave, 0x03, static_cast<std::uint8_t>(2 * registers.size())};
    for (std::uint16_t word : registers) {
        PutWord(frame, word);
    }
    return WithCrc(std::move(frame));
}

Frame WriteSingleEcho(std::uint8_t slave, std::uint16_t address, std::uint16_t value) {
    Frame frame{slave, 0x06};
    PutWord(frame, address);
    PutWord(frame, value);
    return WithCrc(std::move(frame));
}

Frame WriteMultipleEcho(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
    Frame frame{slave, 0x10};
    PutWord(frame, start);
    PutWord(frame, count);
    return WithCrc(std::move(frame));
}

Frame ExceptionAnswer(std::uint8_t slave, std::uint8_t function, std::uint8_t code) {
    return WithCrc(Frame{slave, static_cast<std::uint8_t>(function | 0x80U), code});
}

std::optional<Request> ParseRequest(const Frame& frame) {
    // Tested first, as the CRC code below subtracts 2 from an unsigned size. The shortest request
    // has 8 bytes: slave, function, two words and the CRC.
    if (frame.size() < 8) {
        return std::nullopt;
    }
    const std::uint16_t crc = smd::ModbusCrc16(frame.data(), frame.size() - 2);
    if (frame[frame.size() - 2] != (crc & 0xFFU) || frame[frame.size() - 1] != (crc >> 8U)) {
        return std::nullopt;
    }
    Request request{frame[0], frame[1], WordAt(frame, 2), WordAt(frame, 4), {}};
    if (request.function == 0x10) {
        // Nine bytes are fixed: 6 up to and including the register count, one byte count and 2 of
        // CRC, so two registers make 13. The check also keeps the reads from offset 7 inside the
        // frame.
        if (frame.size() != 9 + 2 * static_cast<std::size_t>(request.count)) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < request.count; ++i) {
            request.values.push_back(WordAt(frame, 7 + 2 * i));
        }
    } else if (frame.size() != 8) {
        return std::nullopt;
    }
    return request;
}

RegisterImage RegisterImage::AddressPattern() {
    RegisterImage image;
    for (std::size_t address = 0; address < image.registers_.size(); ++address) {
        image.registers_[address] = static_cast<std::uint16_t>(address);
    }
    return image;
}

std::optional<Frame> RegisterImage::Answer(const Frame& frame, std::uint8_t slave) {
    const auto request = ParseRequest(frame);
    // Like a slave on a shared bus, stays silent for damaged frames and for requests to other
    // addresses.
    if (!request || request->slave != slave) {
        return std::nullopt;
    }
    switch (request->function) {
        case 0x03: {
            std::vector<std::uint16_t> words;
            for (std::size_t i = 0; i < request->count; ++i) {
                // The mask wraps past the last register, so 65535 is followed by 0 and the index
                // stays in range.
                words.push_back(registers_[(request->address + i) & 0xFFFFU]);
            }
            return ReadAnswer(slave, words);
        }
        case 0x06:
            registers_[request->address] = request->count;
            return WriteSingleEcho(slave, request->address, request->count);
        case 0x10:
            for (std::size_t i = 0; i < request->values.size(); ++i) {
                registers_[(request->address + i) & 0xFFFFU] = request->values[i];
            }
            return WriteMultipleEcho(slave, request->address, request->count);
        default: return ExceptionAnswer(slave, request->function, 0x01);
    }
}

void RunPollCycle(SMDSPDevice& device, RecordingController& controller, RegisterImage& image) {
    controller.onSend = [&image](SMDSPDevice& target, const Frame& request) {
        // Answer runs with its default slave 1, so a device set to another address gets no reply
        // here.
        if (auto answer = image.Answer(request)) {
            target.process(answer->data(), static_cast<unsigned>(answer->size()));
        }
    };
    device.RefreshStatus();
    // The callback refers to image, which need not outlive this call.
    controller.onSend = nullptr;
}

}  // namespace kt9::testing
