/*
 * Drives one device's requests over a line until the device awaits no more answers. Each pass
 * takes the pending request from the controller, carries it out on the line and passes the answer,
 * or the failure, back to the device.
 */
#include "tools/host/LineDriver.h"

#include "smd/SPModbus.h"
#include "tools/host/events/HostController.h"
#include "tools/host/line/Line.h"

namespace kt9::host {

ExchangeEnd RunExchanges(SPModbus& device, Line& line, HostController& controller,
                         int interruptFd) {
    // Remembered across passes: if the first exchange fails and the next succeeds, the result is
    // still LineFailed.
    bool failed = false;
    while (device.IsProcessing()) {
        auto request = controller.TakeRequest();
        // Without a request there is nothing to send, and looping on would never end the device's
        // wait.
        if (!request) {
            controller.LineFailed(device, ErrorEvent{"the device awaits an answer to no request",
                                                     std::nullopt, std::nullopt, 0});
            return ExchangeEnd::LineFailed;
        }
        ExchangeResult result = line.Transact(*request, interruptFd);
        switch (result.outcome) {
            // Returns at once without telling the device, and takes precedence over an earlier
            // failure.
            case ExchangeResult::Outcome::Interrupted: return ExchangeEnd::Interrupted;
            case ExchangeResult::Outcome::Answer:
                device.process(result.answer.data(), static_cast<unsigned>(result.answer.size()));
                break;
            case ExchangeResult::Outcome::Failed:
                failed = true;
                controller.LineFailed(device, result.error);
                break;
        }
    }
    return failed ? ExchangeEnd::LineFailed : ExchangeEnd::Idle;
}

}  // namespace kt9::host
