/*
 * Counts a unit's failed cycles in a row and tells the caller just when that takes the unit down
 * or brings it back.
 */
#include "tools/host/run/UnitSchedule.h"

namespace kt9::host {

UnitSchedule::Change UnitSchedule::Record(int sweep, bool ok) {
    if (ok) {
        failuresInRow_ = 0;
        if (down_) {
            down_ = false;
            return Change::Up;
        }
        return Change::None;
    }
    ++failuresInRow_;
    if (!down_ && downAfter_ > 0 && failuresInRow_ >= downAfter_) {
        down_ = true;
        // The retries are counted from this sweep, so later failures leave it as it is.
        downAt_ = sweep;
        return Change::Down;
    }
    return Change::None;
}

}  // namespace kt9::host
