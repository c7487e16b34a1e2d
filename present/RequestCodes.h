#pragma once

namespace kt9 {

// The host's DeviceIoControl codes that the device answers itself. The write
// and query codes also tag the exchange they start in pollStep_.
enum RequestCode : int {
    kWriteSingleRequest = 206,
    kWriteMultipleRequest = 210,
    kSignalQueryRequest = 310,
    // Like 310, but the body is checked only outside reporting mode 1.
    kModeSignalQueryRequest = 320,
    kSnapshotTextRequest = 801,
    kSnapshotAddressRequest = 803,
};

}  // namespace kt9
