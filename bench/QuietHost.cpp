/*
 * Reports every send as complete and, given an image, hands the answer to process() before
 * returning, so a request sent from there nests inside this call.
 */
#include "bench/QuietHost.h"

#include "smd/SMDSPDevice.h"

namespace kt9::bench {

int QuietHost::SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                        EnumParity /*parity*/) {
    if (image_ != nullptr) {
        if (auto answer = image_->Answer(testing::Frame(data, data + size))) {
            device.process(answer->data(), static_cast<unsigned>(answer->size()));
        }
    }
    return static_cast<int>(size);
}

}  // namespace kt9::bench
