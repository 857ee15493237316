/*
 * Holds one page maker in a function-local static, and MakeEnginePage returns null until one is
 * set.
 */
#include "engines/EnginePage.h"

namespace {
EnginePageMaker& Maker()
{
    static EnginePageMaker maker;
    return maker;
}
} // namespace

void SetEnginePageMaker(EnginePageMaker maker)
{
    Maker() = std::move(maker);
}

wxWindow* MakeEnginePage(wxWindow* parent, CUpgradeStep& step, EnginePageKind kind, const wxString& heading)
{
    return Maker() ? Maker()(parent, step, kind, heading) : nullptr;
}
