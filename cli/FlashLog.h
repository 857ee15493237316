// The log of qwj2-flash: the wizard's log lines, time-stamped the same way,
// appended to a file and flushed line by line. Errors and warnings also go
// to the person (standard error), as the wizard shows them in a box.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
#include <functional>
#include <mutex>

class CFlashLog : public wxLog
{
public:
    ~CFlashLog() override;

    // $XDG_STATE_HOME/qwj2-loader/qwj2-flash.log (~/.local/state/... without
    // the variable).
    static wxString DefaultPath();
    // Opens path for appending, making its folder when missing (for the
    // owner only); a file that holds lines already gets a line break first,
    // so runs stay apart. False with *error.
    bool Open(const wxString& path, wxString* error);
    const wxString& GetPath() const { return path; }

    // Receives every error and warning (the message alone).
    std::function<void(wxLogLevel level, const wxString& message)> onProblem;
    // Receives every other line as the file gets it (time stamp and all,
    // without the line end), as it is written.
    std::function<void(const wxString& line)> onLine;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    std::mutex lineMutex;
    FILE* file = nullptr;
    wxString path;
};
