/*
 * Formats byte counts, durations and progress figures, and tracks one page's progress across
 * weighted segments in three kinds. A Gauge follows percents, a Transfer counts bytes against a
 * total, and a Wait glides over a timed interval. Update and SetTransfer switch between the kinds,
 * Now reads the figures at the injected clock's time, and Exclude shifts every start time so a
 * pause is not counted.
 */
#include "core/ProgressMeter.h"

#include <wx/intl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Below this the figures jump about too much to be worth showing.
constexpr double kSettleSeconds = 0.5;

} // namespace

// Uses decimal units, switching at 10000 B and at 10000000 B: 9999 stays "9999 B" and 12345 gives
// "12.3 kB".
wxString FormatBytes(uint64_t bytes)
{
    if (bytes < 10000)
        return wxString::Format("%llu B", static_cast<unsigned long long>(bytes));
    if (bytes < 10000000)
        return wxString::Format("%.1f kB", bytes / 1000.0);
    return wxString::Format("%.1f MB", bytes / 1000000.0);
}

// Rounds to whole seconds and treats negatives as 0: 125 gives 2:05 and 3725 gives 1:02:05.
wxString FormatDuration(double seconds)
{
    const long total = std::lround(std::max(seconds, 0.0));
    if (total >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return wxString::Format("%ld:%02ld", total / 60, total % 60);
}

wxString FiguresText(const CProgressMeter::Figures& figures, bool withPercent)
{
    wxString text;
    // Joins the parts with two spaces. Percent and seconds left are added only when they are not
    // negative, that is, when known.
    auto add = [&text](const wxString& part) { text += (text.empty() ? "" : "  ") + part; };
    if (withPercent && figures.percent >= 0)
        add(wxString::Format("%3d%%", figures.percent));
    if (figures.bytesMoving)
        add(FormatBytes(figures.bytes));
    if (figures.bytesMoving && figures.bytesPerSecond > 0)
        add(FormatBytes(static_cast<uint64_t>(figures.bytesPerSecond)) + "/s");
    if (figures.secondsLeft >= 0)
        add(wxString::Format(_("%s left"), FormatDuration(figures.secondsLeft)));
    return text;
}

double CProgressMeter::SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CProgressMeter::CProgressMeter(Clock clock) : clock(std::move(clock))
{
    // A page whose heading came with it hears no status: its first phase
    // starts now.
    Reset(0);
}

void CProgressMeter::Reset(uint64_t bytes)
{
    // Returns to a single segment holding the whole and a gauge that has not started. From here
    // on, bytes is the base that byte counts are measured from.
    segments = {1.0};
    segment = 0;
    percent = 0;
    started = false;
    kind = Kind::Gauge;
    phaseTime = lastTime = clock();
    phaseBytes = lastBytes = bytes;
    shownLeft = -1;
}

void CProgressMeter::SetSegments(const std::vector<double>& fractions)
{
    segments = fractions.empty() ? std::vector<double>{1.0} : fractions;
    segment = 0;
    percent = 0;
    started = false;
    shownLeft = -1;
}

void CProgressMeter::SelectSegment(int index)
{
    segment = std::clamp(index, 0, static_cast<int>(segments.size()) - 1);
    percent = 0;
}

// Converts a percent within the current segment to a fraction of the whole. With segments {1,3}
// and segment 1, value 50 gives (1 + 3*0.5)/4 = 0.625. A negative value gives 1.
double CProgressMeter::Share(int value) const
{
    if (value < 0)
        return 1.0;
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
    return std::clamp((before + segments[segment] * value / 100.0) / total, 0.0, 1.0);
}

void CProgressMeter::Update(int value, int glideMs, uint64_t bytes)
{
    const double now = clock();
    const int target = value < 0 ? -1 : std::min(value, 100);
    if (glideMs > 0)
    {
        // Nothing moves on the line while the unit works on its own: the
        // wait starts a count of bytes of its own.
        waitOwn = kind == Kind::Transfer || (kind == Kind::Wait && waitOwn);
        // The glide runs over glideMs, from the share shown so far (0 if nothing has been shown)
        // to the share of the new target.
        waitFromShare = Share(started ? percent : 0);
        waitToShare = Share(target);
        waitStart = now;
        waitMs = glideMs;
        kind = Kind::Wait;
        percent = target;
        started = true;
        phaseTime = lastTime = now;
        phaseBytes = lastBytes = bytes;
        shownLeft = -1;
        return;
    }
    if (kind == Kind::Wait)
    {
        // A value set at once ends the wait; the gauge's pace starts afresh.
        kind = Kind::Gauge;
        started = false;
        phaseTime = now;
        phaseBytes = bytes;
        shownLeft = -1;
    }
    percent = target;
    lastTime = now;
    lastBytes = bytes;
    // The gauge's pace is measured from its first value, so time before that value does not weigh
    // on the estimate.
    if (!started)
    {
        started = true;
        gaugeTime = now;
        gaugeShare = Share(percent);
    }
    const double estimate = Estimate();
    if (estimate >= 0)
        shownLeft = shownLeft < 0 ? estimate : std::min(shownLeft, estimate);
}

void CProgressMeter::SetTransfer(uint64_t total, uint64_t bytes)
{
    kind = Kind::Transfer;
    transferTotal = total;
    phaseTime = lastTime = clock();
    phaseBytes = lastBytes = bytes;
    shownLeft = -1;
}

// Moves every start time forward by seconds, which leaves a pause out of elapsed times, rates and
// the wait's glide.
void CProgressMeter::Exclude(double seconds)
{
    phaseTime += seconds;
    gaugeTime += seconds;
    waitStart += seconds;
    lastTime += seconds;
}

// Drops the current phase's rate: bytes already sent no longer count as moving, and the gauge
// waits for a new first value.
void CProgressMeter::Halt()
{
    kind = Kind::Gauge;
    started = false;
    phaseBytes = lastBytes;
    shownLeft = -1;
}

double CProgressMeter::Estimate() const
{
    if (kind == Kind::Transfer)
    {
        const double elapsed = lastTime - phaseTime;
        const uint64_t done = lastBytes - phaseBytes;
        if (elapsed < kSettleSeconds || done == 0)
            return -1;
        // Remaining bytes at the average rate so far: 1000 of 4000 bytes in 2 s leaves 3000*2/1000
        // = 6 s.
        return done >= transferTotal ? 0 : (transferTotal - done) * elapsed / done;
    }
    const double elapsed = lastTime - gaugeTime;
    const double share = Share(percent);
    const double done = share - gaugeShare;
    if (elapsed < kSettleSeconds || done <= 0)
        return -1;
    // Remaining share at the pace so far: going from 0.2 to 0.4 in 10 s leaves 10*0.6/0.2 = 30 s.
    return elapsed * (1.0 - share) / done;
}

CProgressMeter::Figures CProgressMeter::Now() const
{
    Figures f;
    f.kind = kind;
    f.bytes = lastBytes;
    f.bytesMoving = lastBytes > phaseBytes;
    if (kind == Kind::Wait)
    {
        const double seconds = clock() - waitStart;
        // A wait that follows a transfer counts its own elapsed time from 0 to 99. Any other wait
        // moves the percent linearly between its two shares.
        const double fraction = std::clamp(seconds * 1000 / waitMs, 0.0, 1.0);
        // A wait that runs past its time is not done: never 100 % before it ends.
        f.percent = waitOwn ? std::min(99, static_cast<int>(fraction * 100))
                            : static_cast<int>((waitFromShare + (waitToShare - waitFromShare) * fraction) * 100);
        const double left = waitMs / 1000 - seconds;
        f.secondsLeft = left > 0 ? left : -1;
        return f;
    }
    if (kind == Kind::Transfer)
        f.percent = transferTotal == 0
                        ? -1
                        : static_cast<int>(std::min<uint64_t>(100, (lastBytes - phaseBytes) * 100 / transferTotal));
    else
        f.percent = started ? static_cast<int>(Share(percent) * 100) : -1;
    const double elapsed = lastTime - phaseTime;
    // The rate is shown only after the settle time, so a first burst of bytes does not read as a
    // huge speed.
    if (f.bytesMoving && elapsed >= kSettleSeconds)
        f.bytesPerSecond = static_cast<double>(lastBytes - phaseBytes) / elapsed;
    if (f.percent >= 0 && f.percent < 100)
        f.secondsLeft = shownLeft;
    return f;
}
