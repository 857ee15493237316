// How an engine step gets its page without knowing any window class: the
// wizard installs a maker of pages at start-up; without one (core tests, the
// terminal front end) an engine runs with no page and reports through its
// view alone.
#pragma once

#include <wx/string.h>

#include <functional>

class CUpgradeStep;
class wxWindow;

enum class EnginePageKind
{
    Progress, // a heading and a gauge
    Network,  // the network module's page: text, detail line, Start/Cancel, gauge
};

using EnginePageMaker =
    std::function<wxWindow*(wxWindow* parent, CUpgradeStep& step, EnginePageKind kind, const wxString& heading)>;

void SetEnginePageMaker(EnginePageMaker maker);
// The page from the installed maker; null without one.
wxWindow* MakeEnginePage(wxWindow* parent, CUpgradeStep& step, EnginePageKind kind, const wxString& heading);
