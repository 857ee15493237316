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
    waitScale = other.waitScale.load();
    pauseScale = other.pauseScale.load();
    pauseFloor = other.pauseFloor.load();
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
    return v < 1.0 ? 1u : static_cast<unsigned>(v);
}

void CTimeBase::Pause(unsigned ms) const
{
    const unsigned floor = pauseFloor;
    const unsigned real = ms <= floor ? ms : std::max(floor, Apply(ms, pauseScale));
    std::this_thread::sleep_for(std::chrono::milliseconds(real));
    paused += real;
}

const CTimeBase& CTimeBase::RealTime()
{
    static const CTimeBase real;
    return real;
}

} // namespace qwj
