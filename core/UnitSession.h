// Everything of one unit's run: the setup record (with the port, the time
// base, the support trace and where the search for the unit gets its port
// names), the view its workers talk to and the log its threads write to.
// Nothing in it is shared with another session, so one process can serve
// several units at once.
#pragma once

#include "core/UpgradeSetup.h"

class CStepView;
class CUpgradeStep;
class wxLog;

class CUnitSession
{
public:
    CUnitSession() = default;
    CUnitSession(const CUnitSession&) = delete;
    CUnitSession& operator=(const CUnitSession&) = delete;

    // A step of this session: it works on the record and, unless it has a
    // view of its own already, talks to the session's.
    void Attach(CUpgradeStep& step);

    CUpgradeSetup setup;
    // The view of the whole run, for a front end that has one (qwj2-flash,
    // the tests); the wizard gives each step a view of its own.
    CStepView* view = nullptr;
    // Where the session's threads log (see CSessionLog); null: the
    // process's log.
    wxLog* log = nullptr;
};

// While it lives, what the calling thread logs goes to the session's log
// (wxLog's target of that thread); nothing changes for a session without
// one. Threads other than the main one only: the main thread always logs to
// the process's target.
class CSessionLog
{
public:
    explicit CSessionLog(const CUnitSession& session);
    ~CSessionLog();
    CSessionLog(const CSessionLog&) = delete;
    CSessionLog& operator=(const CSessionLog&) = delete;

private:
    bool routed = false;
    wxLog* previous = nullptr;
};
