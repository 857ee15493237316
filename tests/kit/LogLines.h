// Every message logged while it is the active target, from any thread (a
// worker's lines arrive when the log is flushed), with its level.
#pragma once

#include <wx/log.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogLines : public wxLog
{
public:
    struct Record
    {
        wxLogLevel level;
        std::string text;
    };

    LogLines() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogLines() override { wxLog::SetActiveTarget(previous); }

    // Every text, an error's behind "Error: ".
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const Record& r : Records())
            lines.push_back((r.level == wxLOG_Error ? "Error: " : "") + r.text);
        return lines;
    }
    std::vector<Record> Records()
    {
        wxLog::FlushActive();
        std::lock_guard<std::mutex> guard(mutex);
        return records;
    }
    // Every text, whatever its level.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Record& r : Records())
            texts.push_back(r.text);
        return texts;
    }
    // The texts of one level, in order.
    std::vector<std::string> Texts(wxLogLevel level)
    {
        std::vector<std::string> texts;
        for (const Record& r : Records())
            if (r.level == level)
                texts.push_back(r.text);
        return texts;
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
        records.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        records.push_back({level, text.ToStdString()});
    }

private:
    wxLog* previous;
    std::mutex mutex;
    std::vector<Record> records;
};
