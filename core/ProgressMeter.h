// The figures a person reads beside a step's gauge: percent, the bytes that
// have left on the line, the rate, the time left. Both front ends compute
// them here from what a step's view hears, so the wizard's page and the
// terminal's line say the same.
//
// A phase (one status text) is read in one of three ways:
// - the gauge: the share of the whole bar (segments), timed by its pace;
// - a transfer (the step said how many bytes follow): percent, rate and time
//   left follow the bytes that have left the port;
// - a wait (a glide of the gauge, nothing on the line): its time counts
//   down. A wait that follows a transfer is a phase of its own, with its own
//   percent; one amid the gauge's segments moves the whole bar's share.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

// Sizes and times as a person reads them: "920 B", "56.3 kB", "1:05".
wxString FormatBytes(uint64_t bytes);
wxString FormatDuration(double seconds);

class CProgressMeter
{
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    static double SteadySeconds();

    enum class Kind
    {
        Gauge,
        Transfer,
        Wait
    };

    struct Figures
    {
        Kind kind = Kind::Gauge;
        int percent = -1; // below 0 while the phase has no figure yet
        uint64_t bytes = 0;
        bool bytesMoving = false; // the phase has moved bytes (a count that never moves is not shown)
        double bytesPerSecond = -1;
        double secondsLeft = -1;
    };

    // The first phase starts at once.
    explicit CProgressMeter(Clock clock = SteadySeconds);

    // A new phase; bytes: what the step has moved so far.
    void Reset(uint64_t bytes);
    // The gauge in segments of these shares; the first becomes selected.
    void SetSegments(const std::vector<double>& fractions);
    void SelectSegment(int index);
    // The gauge: percent of the selected segment (below 0: the whole bar);
    // glideMs above 0 glides there over that time, a wait. bytes as Reset.
    void Update(int percent, int glideMs, uint64_t bytes);
    // The bytes from here on are one transfer of total bytes.
    void SetTransfer(uint64_t total, uint64_t bytes);
    // The step waited this long for a person: not part of its pace.
    void Exclude(double seconds);
    // Nothing goes on (a question is open): no figures until the step
    // reports again.
    void Halt();

    bool Started() const { return started; }
    bool Waiting() const { return kind == Kind::Wait; }
    // At the clock's time, for the bytes last given.
    Figures Now() const;

private:
    double Share(int value) const; // 0 to 1 of the whole bar
    double Estimate() const;

    Clock clock;
    std::vector<double> segments{1.0};
    int segment = 0;
    int percent = 0;
    bool started = false;
    Kind kind = Kind::Gauge;

    double phaseTime = 0; // when the phase (or its transfer) began
    uint64_t phaseBytes = 0;
    double gaugeTime = 0; // the phase's first gauge value
    double gaugeShare = 0;
    double lastTime = 0;
    uint64_t lastBytes = 0;

    uint64_t transferTotal = 0;
    bool waitOwn = false; // the wait has its own percent
    double waitStart = 0;
    double waitMs = 0;
    double waitFromShare = 0;
    double waitToShare = 0;

    // The time left shown so far in this phase: it never grows.
    double shownLeft = -1;
};

// "42%  193.8 kB  11.5 kB/s  0:32 left", the parts that are known; without
// the percent when the page's own words already give one.
wxString FiguresText(const CProgressMeter::Figures& figures, bool withPercent = true);
