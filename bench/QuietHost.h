#pragma once

#include "smd/SMDController.h"
#include "tests/support/RtuFrames.h"

namespace kt9::bench {

// A host that takes every call and keeps nothing, so that a benchmark times
// the device and not a recorder. Given a register image it answers each
// request at once, as the unit on the line would.
class QuietHost : public SMDController {
public:
    void AnswerFrom(testing::RegisterImage* image) { image_ = image; }

    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity parity) override;

private:
    testing::RegisterImage* image_ = nullptr;
};

}  // namespace kt9::bench
