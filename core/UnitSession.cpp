/*
 * Gives a step one session's record and view, and for the lifetime of a CSessionLog sends the
 * calling thread's wxLog output to the session's log.
 */
#include "core/UnitSession.h"

#include "core/UpgradeStep.h"

#include <wx/log.h>

void CUnitSession::Attach(CUpgradeStep& step)
{
    step.setup = &setup;
    if (!step.view)
        step.view = view;
}

CSessionLog::CSessionLog(const CUnitSession& session)
{
    if (!session.log)
        return;
    previous = wxLog::SetThreadActiveTarget(session.log);
    routed = true;
}

CSessionLog::~CSessionLog()
{
    if (routed)
        wxLog::SetThreadActiveTarget(previous);
}
