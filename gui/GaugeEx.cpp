/*
 * Implements the segmented progress bar. SetSegments stores each phase's share of the bar, and
 * SelectSegment turns the sum of the earlier shares into an offset on the native 0–1000 scale.
 * SetValue and AnimateTo map a percent of the current segment onto that scale through Position,
 * and SetBar clamps every write to the bar. AnimateTo records start, end and duration, and each
 * timer tick moves the bar linearly by stopwatch time until the duration has passed. A SetValue
 * call cancels any glide in progress.
 */
#include "gui/GaugeEx.h"

#include <algorithm>
#include <cstdint>

wxGaugeEx::wxGaugeEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxString& name)
    : wxGauge(parent, id, kRange, pos, size, style, wxDefaultValidator, name), fractions{1.0}, timer(this)
{
    Bind(wxEVT_TIMER, &wxGaugeEx::OnTimer, this, timer.GetId());
}

void wxGaugeEx::SetSegments(const double* values, unsigned count)
{
    SetSegments(std::vector<double>(values, values + count));
}

void wxGaugeEx::SetSegments(const std::vector<double>& values)
{
    fractions = values;
    SelectSegment(0);
}

void wxGaugeEx::SelectSegment(int index)
{
    if (index < 0 || index >= static_cast<int>(fractions.size()))
        return;
    double sum = 0;
    for (int i = 0; i < index; ++i)
        sum += fractions[i];
    // With fractions {0.2, 0.5, 0.3} and index 2, sum is 0.7 and the offset is 700.
    segmentOffset = static_cast<int>(1000 * sum);
    currentSegment = index;
    SetValue(0);
}

int wxGaugeEx::Position(int percent) const
{
    const double fraction = currentSegment < static_cast<int>(fractions.size()) ? fractions[currentSegment] : 0.0;
    // Truncated toward zero, as the bar has always been driven.
    return static_cast<int>(percent * fraction * 10 + segmentOffset);
}

void wxGaugeEx::SetBar(int position)
{
    // The native bar refuses values outside its range.
    wxGauge::SetValue(std::clamp(position, 0, kRange));
}

void wxGaugeEx::SetValue(int percent)
{
    if (timer.IsRunning())
    {
        timer.Stop();
        duration = 0;
    }
    SetBar(percent < 0 ? kRange : Position(percent));
}

void wxGaugeEx::AnimateTo(int percent, int milliseconds)
{
    if (milliseconds <= 0)
    {
        // Nothing to glide over; a zero duration would leave the timer
        // ticking without ever moving the bar.
        SetValue(percent);
        return;
    }
    if (timer.IsRunning())
        timer.Stop();
    duration = milliseconds;
    start = GetValue();
    end = std::clamp(Position(percent), 0, kRange);
    stopwatch.Start();
    timer.Start(kTickMs);
}

void wxGaugeEx::OnTimer(wxTimerEvent&)
{
    if (duration == 0)
        return;
    long elapsed = stopwatch.Time();
    if (elapsed >= duration)
    {
        timer.Stop();
        elapsed = duration;
    }
    // Halfway through a 2000 ms glide from 100 to 500, an elapsed time of 1000 gives 100 +
    // 1000*400/2000 = 300. The product is taken in 64 bits.
    SetBar(start + static_cast<int>(int64_t(elapsed) * (end - start) / duration));
}
