// Percent, rate and time left of one phase of a step (a status text with its
// gauge), from the gauge values a step reports and the bytes its port moved.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CProgressMeter
{
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    static double SteadySeconds();

    explicit CProgressMeter(Clock clock = SteadySeconds);

    // A new phase: no gauge value yet, one segment.
    void Reset();
    // The gauge in segments of these shares; the first becomes selected.
    void SetSegments(const std::vector<double>& fractions);
    void SelectSegment(int index);
    // The gauge (percent of the selected segment) and the bytes the step has
    // moved so far.
    void Update(int percent, uint64_t bytes);

    bool Started() const { return started; }
    // The share of the whole gauge, 0 to 100.
    int Percent() const;
    // Since the phase's first gauge value; below 0 while unknown.
    double BytesPerSecond() const;
    double SecondsLeft() const;

private:
    double Share() const; // 0 to 1

    Clock clock;
    std::vector<double> segments{1.0};
    int segment = 0;
    int percent = 0;
    bool started = false;
    double startTime = 0;
    double startShare = 0;
    uint64_t startBytes = 0;
    double lastTime = 0;
    uint64_t lastBytes = 0;
};
