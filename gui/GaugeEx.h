// A progress bar whose 0-100 % scale is split into consecutive segments (one
// per phase of an upgrade) and which can glide to a value over a given time.
// The native bar always has the range 1000.
#pragma once

#include <wx/gauge.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <vector>

class wxGaugeEx : public wxGauge
{
public:
    static constexpr int kRange = 1000;
    static constexpr int kTickMs = 100;

    wxGaugeEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxGA_HORIZONTAL,
              const wxString& name = wxASCII_STR(wxGaugeNameStr));

    // Keeps its own copy of the fractions, then selects segment 0.
    void SetSegments(const double* fractions, unsigned count);
    void SetSegments(const std::vector<double>& fractions);
    // The bar jumps to the start of segment index; out of range is ignored.
    void SelectSegment(int index);
    // Percent of the current segment; a negative percent fills the bar.
    // Stops any animation.
    void SetValue(int percent) override;
    // Glides from where the bar stands to percent of the current segment.
    void AnimateTo(int percent, int milliseconds);

    bool IsAnimating() const { return timer.IsRunning(); }
    int GetCurrentSegment() const { return currentSegment; }
    unsigned GetSegmentCount() const { return static_cast<unsigned>(fractions.size()); }

private:
    int Position(int percent) const;
    void SetBar(int position);
    void OnTimer(wxTimerEvent& event);

    std::vector<double> fractions;
    int currentSegment = 0;
    int segmentOffset = 0;
    wxTimer timer;
    wxStopWatch stopwatch;
    int duration = 0;
    int start = 0;
    int end = 0;
};
