#pragma once

class SPModbus;

namespace kt9::host {

class HostController;
class Line;

enum class ExchangeEnd {
    Idle,         // the device awaits no answer any more
    Interrupted,  // the interrupt descriptor became readable
    LineFailed,   // an exchange failed
};

// Carries the device's requests over `line` and hands it the answers until
// it awaits none. The device may send its next request from inside
// process(); a failed exchange is reported and ended in the device.
ExchangeEnd RunExchanges(SPModbus& device, Line& line, HostController& controller, int interruptFd);

}  // namespace kt9::host
