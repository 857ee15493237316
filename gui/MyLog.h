// The program's log: every message becomes one time-stamped line of
// "log.txt", flushed at once; error-level messages also raise an "Error" box.
#pragma once

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

class wxMyLog : public wxLogStderr
{
public:
    // Opens path for appending; a file that already holds lines gets a line
    // break first, so runs stay apart. When the file cannot be opened the
    // library says so and the lines go to the standard error stream.
    static wxMyLog* Open(const wxString& path, wxWindow* dialog);
    // Where the log goes: "log.txt" in the working directory, or in folder
    // (from "-log-dir"), which is created, readable by its owner only, when
    // it is missing.
    static wxString PathIn(const wxString& folder);
    static const char* const kTimestamp;

    wxWeakRef<wxWindow> dialog; // parent of the error boxes
    std::unique_ptr<wxFFile> file;

    // Writes line as the log's last: nothing logged afterwards, from any
    // thread, reaches the file.
    void WriteLastLine(const wxString& line);

protected:
    wxMyLog(FILE* fp, std::unique_ptr<wxFFile> file, wxWindow* dialog);

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogText(const wxString& msg) override;

private:
    wxCriticalSection lineLock; // one whole line at a time, from any thread
    bool sealed = false;        // guarded by lineLock
};
