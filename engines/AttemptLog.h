// The log lines one attempt of an engine writes, kept while they go to the
// log as always, so that a failure can be named by the line that said it
// ("download boot loader error") on the retry question and the summary.
#pragma once

#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/thread.h>

class CAttemptLog : public wxLog
{
public:
    // From now on, the lines the calling thread logs are kept.
    CAttemptLog();
    ~CAttemptLog() override;
    CAttemptLog(const CAttemptLog&) = delete;
    CAttemptLog& operator=(const CAttemptLog&) = delete;

    const wxArrayString& Lines() const { return lines; }
    // What failed, from the lines: the last one, after a failed write or a
    // time-out when one was logged (that is where the attempt went wrong;
    // the last line only says what it meant). Empty when nothing was
    // logged.
    wxString Cause() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    const bool onMain;
    const wxThreadIdType thread;
    wxLog* previous = nullptr;
    wxArrayString lines;
};
