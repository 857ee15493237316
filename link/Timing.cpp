/*
 * Turns nominal milliseconds into a scaled pause or budget. The result is never 0 for a nonzero
 * input and never shortened below its floor. Pause sleeps that time and adds it to the running
 * total.
 */
#include "link/Timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qwj {

namespace {
double Valid(double scale)
{
    return scale > 0 ? scale : 1.0;
}
} // namespace

CTimeBase& CTimeBase::operator=(const CTimeBase& other)
{
    // Each atomic is loaded and stored on its own; paused is left alone, so each time base keeps
    // its own total.
    waitScale = other.waitScale.load();
    pauseScale = other.pauseScale.load();
    pauseFloor = other.pauseFloor.load();
    budgetFloor = other.budgetFloor.load();
    return *this;
}

void CTimeBase::SetScale(double scale)
{
    waitScale = Valid(scale);
    pauseScale = Valid(scale);
}

void CTimeBase::SetPauseScale(double scale)
{
    pauseScale = Valid(scale);
}

unsigned CTimeBase::Apply(unsigned ms, double scale)
{
    if (scale == 1.0 || ms == 0)
        return ms;
    const double v = ms * scale;
    // E.g. 3 ms at scale 0.1 gives 0.3, raised to 1, so a nonzero wait never becomes a zero "only
    // what has arrived" wait.
    return v < 1.0 ? 1u : static_cast<unsigned>(v);
}

unsigned CTimeBase::Floored(unsigned ms, double scale, unsigned floor)
{
    // E.g. floor 100: 80 ms stays 80 at any scale; 2000 ms at scale 0.01 gives 20, raised to 100.
    return ms <= floor ? ms : std::max(floor, Apply(ms, scale));
}

void CTimeBase::Pause(unsigned ms) const
{
    const unsigned real = Floored(ms, pauseScale, pauseFloor);
    std::this_thread::sleep_for(std::chrono::milliseconds(real));
    paused += real;
}

const CTimeBase& CTimeBase::RealTime()
{
    static const CTimeBase real;
    return real;
}

} // namespace qwj
