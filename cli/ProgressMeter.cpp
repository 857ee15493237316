/*
 * Turns a step's gauge reports into an overall percent, a byte rate and a time left. The gauge can
 * be split into weighted segments, and each Update gives the selected segment's percent. The first
 * Update after construction or Reset takes the start point for the rate and time left. SetSegments
 * and SelectSegment do not clear that start point, so the estimates carry on across segment
 * changes.
 */
#include "cli/ProgressMeter.h"

#include <algorithm>
#include <chrono>

namespace {

// Below this the figures jump about too much to be worth showing.
constexpr double kSettleSeconds = 0.5;

} // namespace

double CProgressMeter::SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CProgressMeter::CProgressMeter(Clock clock) : clock(std::move(clock)) {}

void CProgressMeter::Reset()
{
    segments = {1.0};
    segment = 0;
    percent = 0;
    started = false;
}

void CProgressMeter::SetSegments(const std::vector<double>& fractions)
{
    segments = fractions.empty() ? std::vector<double>{1.0} : fractions;
    segment = 0;
    percent = 0;
}

void CProgressMeter::SelectSegment(int index)
{
    // An index outside the list is clamped, so segments[segment] in Share always stays in range.
    segment = std::clamp(index, 0, static_cast<int>(segments.size()) - 1);
    percent = 0;
}

double CProgressMeter::Share() const
{
    double total = 0;
    double before = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        total += segments[i];
        if (static_cast<int>(i) < segment)
            before += segments[i];
    }
    if (total <= 0)
        return 0;
    // With segments {1, 3}, segment 1 selected and percent 50: (1 + 3 × 0.5) / 4 = 0.625, so
    // Percent gives 62.
    return std::clamp((before + segments[segment] * percent / 100.0) / total, 0.0, 1.0);
}

void CProgressMeter::Update(int value, uint64_t bytes)
{
    percent = std::clamp(value, 0, 100);
    lastTime = clock();
    lastBytes = bytes;
    if (!started)
    {
        started = true;
        startTime = lastTime;
        // The start share is taken after percent is set, so the first Update's own progress is
        // counted as already done.
        startShare = Share();
        startBytes = bytes;
    }
}

int CProgressMeter::Percent() const
{
    return static_cast<int>(Share() * 100.0);
}

double CProgressMeter::BytesPerSecond() const
{
    const double elapsed = lastTime - startTime;
    // Returns -1 until half a second has passed since the start point and the byte count has grown
    // past its start value.
    if (!started || elapsed < kSettleSeconds || lastBytes <= startBytes)
        return -1;
    return static_cast<double>(lastBytes - startBytes) / elapsed;
}

double CProgressMeter::SecondsLeft() const
{
    const double elapsed = lastTime - startTime;
    const double done = Share() - startShare;
    if (!started || elapsed < kSettleSeconds || done <= 0)
        return -1;
    // The remaining share is spread over the rate seen so far. With a start share of 0.2, a share
    // now of 0.5 and 6 s elapsed: 6 × 0.5 / 0.3 = 10 s left.
    return elapsed * (1.0 - Share()) / done;
}
