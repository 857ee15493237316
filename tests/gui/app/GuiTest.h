// Helpers for tests that drive windows.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

// Runs the event loop until done() holds or timeoutMs has passed; the
// time-out only stops a test that would otherwise hang. Events are
// dispatched as the program's main loop does (wxYield would hold back the
// log), and idle time comes after each round.
inline bool RunUntil(const std::function<bool()>& done, long timeoutMs = 10000)
{
    wxStopWatch watch;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done())
    {
        if (watch.Time() > timeoutMs)
            return false;
        if (loop)
            while (loop->Pending())
                loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        if (!done())
            wxMilliSleep(2);
    }
    return true;
}

// Runs the event loop for about ms milliseconds.
inline void RunFor(long ms)
{
    wxStopWatch watch;
    RunUntil([&] { return watch.Time() >= ms; }, ms + 1000);
}

// True once a top-level window has been asked to go: Destroy queues it, and
// the event loop may already have deleted it.
template <class T>
bool IsGoing(const wxWeakRef<T>& window)
{
    return !window || wxPendingDelete.Member(window.get());
}

inline bool IsGoing(wxWindow* window)
{
    return wxPendingDelete.Member(window);
}

// Deletes what Destroy has queued.
inline void DeletePending()
{
    wxTheApp->ProcessIdle();
}

// The labels of every static text below window, in creation order, with the
// line breaks of wrapping turned back into blanks.
std::vector<std::string> StaticTexts(wxWindow* window);

#include <wx/testing.h>

// Runs code with any modal window counted as a failure.
#define EXPECT_NO_MODAL(code)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        wxTestingModalHook noModalHook(__FILE__, __LINE__, __func__);                                                  \
        code;                                                                                                          \
        noModalHook.CheckUnmetExpectations();                                                                          \
    } while (0)
