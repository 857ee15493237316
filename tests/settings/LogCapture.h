// Collects the text of every message logged while it lives.
#pragma once

#include "WxPrint.h"

#include <wx/log.h>

#include <string>
#include <vector>

class LogCapture : public wxLog
{
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    std::vector<std::string> lines;

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        lines.push_back(msg.ToStdString());
    }

private:
    wxLog* previous;
};
