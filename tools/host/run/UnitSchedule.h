#pragma once

namespace kt9::host {

// When a unit of a line is polled. A unit whose cycles failed `downAfter`
// times in a row is down: it is tried once every `retryEvery` sweeps, from
// the sweep it went down in, until a cycle of it goes through.
class UnitSchedule {
public:
    enum class Change { None, Down, Up };

    // `downAfter` 0: the unit never goes down.
    UnitSchedule(int downAfter, int retryEvery) : downAfter_(downAfter), retryEvery_(retryEvery) {}

    bool Down() const { return down_; }
    // Whether the unit is polled in `sweep`.
    bool Due(int sweep) const { return !down_ || (sweep - downAt_) % retryEvery_ == 0; }
    // The first sweep after `sweep` in which the unit is polled.
    int NextTry(int sweep) const {
        return down_ ? sweep + retryEvery_ - (sweep - downAt_) % retryEvery_ : sweep + 1;
    }
    // Takes the outcome of the unit's cycle in `sweep`.
    Change Record(int sweep, bool ok);

private:
    const int downAfter_;
    const int retryEvery_;
    int failuresInRow_ = 0;
    bool down_ = false;
    int downAt_ = 0;
};

}  // namespace kt9::host
