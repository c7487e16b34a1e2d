#pragma once

#include "smd/SMDSPDevice.h"

#include <linux/serial.h>

#include <string>

namespace kt9::host {

using Rs485Settings = SMDSPDevice::Rs485Settings;

// What the kernel is handed for `settings` (TIOCSRS485).
serial_rs485 KernelRs485(const Rs485Settings& settings);

// Hands the configuration to the port's driver; returns 0 or -1 with errno.
// A seam: tests see what would reach the kernel, since no port here has a
// driver that accepts it.
using Rs485Ioctl = int (*)(int fd, serial_rs485* config);
int KernelRs485Ioctl(int fd, serial_rs485* config);

// "off", "rts-on-send", "rts-after-send".
const char* Rs485ModeName(SMDSPDevice::Rs485Mode mode);
// The mode named `name`; false when there is none.
bool Rs485ModeByName(const std::string& name, SMDSPDevice::Rs485Mode& mode);

}  // namespace kt9::host
