#include "link/Timing.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qwj {

namespace {
std::atomic<double> timeScale{1.0};
}

void SetTimeScale(double scale)
{
    timeScale = scale > 0 ? scale : 1.0;
}

double GetTimeScale()
{
    return timeScale;
}

unsigned Scaled(unsigned ms)
{
    double s = timeScale;
    if (s == 1.0)
        return ms;
    double v = ms * s;
    return ms != 0 && v < 1.0 ? 1u : static_cast<unsigned>(v);
}

void Pause(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Scaled(ms)));
}

} // namespace qwj
