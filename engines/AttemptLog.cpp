#include "engines/AttemptLog.h"

CAttemptLog::CAttemptLog() : onMain(wxThread::IsMain()), thread(wxThread::GetCurrentId())
{
    // A worker's lines go to its own target; on the main thread (tests run
    // steps there) this one stands in front of the program's log.
    previous = onMain ? wxLog::SetActiveTarget(this) : wxLog::SetThreadActiveTarget(this);
}

CAttemptLog::~CAttemptLog()
{
    if (onMain)
        wxLog::SetActiveTarget(previous);
    else
        wxLog::SetThreadActiveTarget(previous);
}

void CAttemptLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (level <= wxLOG_Message && info.threadId == thread)
        lines.Add(msg);
    if (onMain)
    {
        if (previous)
            previous->LogRecord(level, msg, info);
        return;
    }
    // On as if this target were not there: queued for the main thread.
    wxLog::SetThreadActiveTarget(previous);
    wxLog::OnLog(level, msg, info);
    wxLog::SetThreadActiveTarget(this);
}

wxString CAttemptLog::Cause() const
{
    if (lines.empty())
        return wxString();
    wxString cause = lines.back();
    for (const wxString& line : lines)
        if ((line.StartsWith("write error:") || line.StartsWith("timeout")) && line != cause)
            return line + "; " + cause;
    return cause;
}
