// Every message logged while it is the active target, from any thread (a
// worker's lines arrive when the log is flushed).
#pragma once

#include <wx/log.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogLines : public wxLog
{
public:
    LogLines() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogLines() override { wxLog::SetActiveTarget(previous); }

    std::vector<std::string> Lines()
    {
        wxLog::FlushActive();
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    bool Has(const std::string& line)
    {
        const auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool HasPrefix(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    // How many lines are exactly this one.
    size_t Count(const std::string& line)
    {
        const auto all = Lines();
        return static_cast<size_t>(std::count(all.begin(), all.end(), line));
    }
    // Whether these lines appear in this order (others may come between).
    bool InOrder(const std::vector<std::string>& wanted)
    {
        size_t next = 0;
        for (const std::string& line : Lines())
            if (next < wanted.size() && line == wanted[next])
                ++next;
        return next == wanted.size();
    }
    void Clear()
    {
        wxLog::FlushActive();
        std::lock_guard<std::mutex> guard(mutex);
        lines.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back((level == wxLOG_Error ? "Error: " : "") + text.ToStdString());
    }

private:
    wxLog* previous;
    std::mutex mutex;
    std::vector<std::string> lines;
};
