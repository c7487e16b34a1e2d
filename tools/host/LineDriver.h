#pragma once

class SPModbus;

namespace kt9::host {

class HostController;
class SerialPort;

enum class ExchangeEnd {
    Idle,         // the device awaits no answer any more
    Interrupted,  // the interrupt descriptor became readable
    LineFailed,   // the port cannot be read
};

// Feeds the device the bytes that arrive on `port` until it awaits no more
// answers. The device may send its next request from inside process(); each
// request gets `timeoutMs` from the last byte sent or received, after which
// the device is told of the time-out.
ExchangeEnd RunExchanges(SPModbus& device, SerialPort& port, HostController& controller,
                         int timeoutMs, int interruptFd);

}  // namespace kt9::host
