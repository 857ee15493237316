// The one place every protocol pause and time-out goes through, so that the
// core tests can run the same procedures faster than real time.
#pragma once

#include <atomic>

namespace qwj {

// A clock for one conversation with the unit: the setup record owns one and
// points its ports at it. Scale 1 is real time; a test gives its host and
// its virtual unit the same smaller scale. Nothing here is process-wide.
class CTimeBase
{
public:
    explicit CTimeBase(double scale = 1.0) { SetScale(scale); }
    CTimeBase(const CTimeBase& other)
        : waitScale(other.waitScale.load()), pauseScale(other.pauseScale.load()), pauseFloor(other.pauseFloor.load()),
          budgetFloor(other.budgetFloor.load())
    {}
    CTimeBase& operator=(const CTimeBase& other);

    // Both scales; a value that is not above 0 means 1.
    void SetScale(double scale);
    // Pauses only: a test may make long fixed waits (the unit's power-on
    // half minute) almost vanish while replies keep realistic budgets.
    // Safe to call while another thread uses the time base.
    void SetPauseScale(double scale);
    // Pauses up to this long are never shortened, longer ones never below
    // it: a test keeps the short waits in which a peer must answer (100 ms
    // for a boot loader's echo) while the long ones shrink. 0 by default.
    void SetPauseFloor(unsigned ms) { pauseFloor = ms; }
    // The same for reply budgets: a test keeps enough time for a peer that
    // the machine has paused for a moment to answer, while the long budgets
    // (a silent unit's) still shrink. 0 by default.
    void SetBudgetFloor(unsigned ms) { budgetFloor = ms; }
    double WaitScale() const { return waitScale; }
    double PauseScale() const { return pauseScale; }

    // A reply budget of ms milliseconds on this clock. 0 stays 0 (only what
    // has arrived already); any other value is at least 1.
    unsigned Budget(unsigned ms) const { return Floored(ms, waitScale, budgetFloor); }
    // Sleeps ms milliseconds on this clock.
    void Pause(unsigned ms) const;
    // How long Pause has slept in all, in real milliseconds: what the
    // protocol's fixed waits cost a run.
    unsigned long long PausedMs() const { return paused; }

    // Real time, for ports nobody has given a time base.
    static const CTimeBase& RealTime();

private:
    static unsigned Apply(unsigned ms, double scale);
    // ms on a scale, neither shortened below floor nor, up to it, at all.
    static unsigned Floored(unsigned ms, double scale, unsigned floor);

    std::atomic<double> waitScale{1.0};
    std::atomic<double> pauseScale{1.0};
    std::atomic<unsigned> pauseFloor{0};
    std::atomic<unsigned> budgetFloor{0};
    mutable std::atomic<unsigned long long> paused{0};
};

} // namespace qwj
