// A page that shows a worker's progress: the wizard applies what a step's
// view says (status, detail, gauge) to the current page through this.
#pragma once

#include <wx/string.h>

class wxGaugeEx;

class CProgressPage
{
public:
    virtual ~CProgressPage() = default;
    virtual void ShowStatus(const wxString& text) = 0;
    virtual void ShowDetail(const wxString& text) = 0;
    // A page without a button of its own ignores this.
    virtual void ShowButton(const wxString& /*label*/, bool /*enabled*/) {}
    // The figures under the gauge (percent, bytes, rate, time left); empty
    // hides them. A page without a place for them ignores this.
    virtual void ShowFigures(const wxString& /*text*/) {}
    // Null when the page has no gauge.
    virtual wxGaugeEx* GetProgressGauge() = 0;
};
