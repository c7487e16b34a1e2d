/*
 * Looks for units by sending one Modbus read to every slave of the plan at every serial setting,
 * and hands each answer to the report as it comes. RunScan makes a Scanner for one scan; it opens
 * a new Line per setting, and the Lines share its trace and its LinkWatch. A setting the port
 * refuses is counted and skipped, while a lost link ends the scan with an exception. The counts
 * gather in one summary, which goes to the report and then to the caller, also after an interrupt.
 */
#include "tools/host/scan/Scan.h"

#include "smd/ModbusCrc.h"
#include "tools/common/FrameTrace.h"
#include "tools/host/line/Line.h"
#include "tools/host/site/FrameworkLine.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <variant>

namespace kt9::host {
namespace {

constexpr std::uint16_t kProbeRegister = 256;
constexpr std::uint8_t kReadHolding = 0x03;

// The read as a Modbus RTU frame: slave, function, register, a count of one register, CRC.
// Register 256 goes out high byte first, as 01 00.
std::vector<std::uint8_t> ProbeRequest(int slave) {
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(slave),
                                    kReadHolding,
                                    kProbeRegister >> 8U,
                                    kProbeRegister & 0xFFU,
                                    0,
                                    1};
    const std::uint16_t crc = smd::ModbusCrc16(frame.data(), frame.size());
    // The CRC goes low byte first, unlike the register: 0x1234 would be sent as 34 12.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
    return frame;
}

// The line says only that its link went; the scan ends with why.
class LinkWatch : public EventSink {
public:
    void Emit(const Event& event) override {
        if (const auto* link = std::get_if<LinkEvent>(&event.body); link != nullptr && !link->up) {
            // Kept for the rest of the scan: a link that comes up does not clear it.
            lost_ = link->what;
        }
    }
    const std::string& Lost() const { return lost_; }

private:
    std::string lost_;
};

std::string ExceptionAnswer(int code) {
    char text[24];
    // The mask keeps the code to two hex digits, so the text takes 12 characters and its
    // terminator. Code 2 gives "exception 02".
    std::snprintf(text, sizeof text, "exception %02x", static_cast<unsigned>(code) & 0xFFU);
    return text;
}

// A frame from the line that is no sound answer of the unit asked.
bool IsNoise(LineFault fault) {
    return fault == LineFault::Crc || fault == LineFault::WrongSlave ||
           fault == LineFault::WrongFunction || fault == LineFault::BadLength ||
           fault == LineFault::Echo;
}

std::string SettingText(const SerialSettings& serial) {
    return std::to_string(serial.baud) + " " + std::to_string(serial.dataBits) +
           ParityLetter(serial.parity) + std::to_string(serial.stopBits);
}

// One scan: the port at each setting in turn, every slave at each.
class Scanner {
public:
    // Plan and report are held by reference and must outlive the Scanner. The trace is opened here
    // once, so the frames of all settings go into it.
    Scanner(const ScanPlan& plan, ScanReport& report, int interruptFd, Rs485Ioctl rs485Ioctl)
        : plan_(plan),
          report_(report),
          interruptFd_(interruptFd),
          rs485Ioctl_(rs485Ioctl),
          trace_(plan.trace) {}

    ScanSummary Run() {
        const auto started = std::chrono::steady_clock::now();
        for (const int baud : plan_.bauds) {
            for (const EnumParity parity : plan_.parities) {
                // After an interrupt the loops run out without opening the port again.
                if (!summary_.interrupted) {
                    ScanSetting(
                        SerialSettings{baud, parity, plan_.dataBits, plan_.stopBits, plan_.rs485});
                }
            }
        }
        // Two bauds and two parities make four settings: four refusals throw the first one's
        // reason, three still end in a normal summary. A throw leaves Done uncalled.
        if (!summary_.interrupted && static_cast<std::size_t>(summary_.refused) ==
                                         plan_.bauds.size() * plan_.parities.size()) {
            throw std::runtime_error(firstRefusal_);
        }
        summary_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report_.Done(summary_);
        return summary_;
    }

private:
    void ScanSetting(const SerialSettings& serial) {
        // A new port for each setting: the line waits a silent interval
        // after opening before its first request.
        std::optional<Line> line;
        // The try covers just the opening. An error out of Probe passes it by and ends the scan,
        // instead of counting as a refused setting.
        try {
            line.emplace(LineConfig{plan_.port, serial, plan_.timeoutMs, 0, plan_.echo}, links_,
                         trace_, rs485Ioctl_);
        } catch (const std::runtime_error& error) {
            // A pty takes no parity, an adapter not every rate: the other
            // settings may still find units.
            ++summary_.refused;
            if (firstRefusal_.empty()) {
                firstRefusal_ = error.what();
            }
            report_.Refused(SettingText(serial) + ": " + error.what());
            return;
        }
        for (const int slave : plan_.slaves) {
            if (!Probe(*line, serial, slave)) {
                summary_.interrupted = true;
                return;
            }
        }
    }

    // One read of `slave`; false when interrupted.
    bool Probe(Line& line, const SerialSettings& serial, int slave) {
        // An interrupted read is not counted as tried.
        const ExchangeResult result = line.Transact(ProbeRequest(slave), interruptFd_);
        if (result.outcome == ExchangeResult::Outcome::Interrupted) {
            return false;
        }
        ++summary_.tried;
        // Checked before the outcome is judged: with the link gone, every further slave would
        // merely look silent. The reason comes from the link event, or from the exchange when no
        // event gave one.
        if (!line.Up()) {
            throw std::runtime_error(links_.Lost().empty() ? result.error.what : links_.Lost());
        }
        const auto fault = result.error.fault;
        // An exception is an answer too: the unit is there at this setting, even if it will not
        // serve the register.
        const bool exception =
            result.outcome == ExchangeResult::Outcome::Failed && fault == LineFault::Exception;
        if (result.outcome == ExchangeResult::Outcome::Answer || exception) {
            ScanFound found{FoundUnit{plan_.port, serial.baud, serial.parity, serial.dataBits,
                                      serial.stopBits, slave},
                            exception ? ExceptionAnswer(result.error.exceptionCode) : "ok"};
            // Reported before the move below, which leaves `found` emptied.
            report_.Found(found);
            summary_.found.push_back(std::move(found));
        } else if (fault && IsNoise(*fault)) {
            ++summary_.noise;
        }
        return true;
    }

    const ScanPlan& plan_;
    ScanReport& report_;
    const int interruptFd_;
    const Rs485Ioctl rs485Ioctl_;
    tools::FrameTrace trace_;
    LinkWatch links_;
    ScanSummary summary_;
    std::string firstRefusal_;
};

}  // namespace

// The counts of a Scanner are not reset, so each scan gets its own.
ScanSummary RunScan(const ScanPlan& plan, ScanReport& report, int interruptFd,
                    Rs485Ioctl rs485Ioctl) {
    return Scanner(plan, report, interruptFd, rs485Ioctl).Run();
}

}  // namespace kt9::host
