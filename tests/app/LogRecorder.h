// Keeps every record logged while it is the active target, with its level.
#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

// Becomes the active wxLog target when constructed and restores the target it replaced when
// destroyed, so nested recorders must be destroyed in the reverse order of their construction.
// Texts returns, in logged order, the texts whose level equals the one asked for.
class LogRecorder : public wxLog
{
public:
    struct Record
    {
        wxLogLevel level;
        std::string text;
    };

    LogRecorder() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(previous); }

    std::vector<Record> records;

    std::vector<std::string> Texts(wxLogLevel level) const
    {
        std::vector<std::string> texts;
        for (const Record& r : records)
            if (r.level == level)
                texts.push_back(r.text);
        return texts;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        records.push_back({level, msg.ToStdString()});
    }

private:
    wxLog* previous;
};
