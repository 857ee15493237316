/*
 * Implements the file log. Open appends to path, separating runs with a newline, and falls back to
 * a null stream (standard error) when the file cannot be opened. Each line is flushed straight
 * after it is written. Error-level records also raise a message box, directly on the GUI thread or
 * through CallAfter from a worker. WriteLastLine logs one line and then sets sealed, after which
 * both overrides drop everything.
 */
#include "gui/MyLog.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

const char* const wxMyLog::kTimestamp = "[%Y-%m-%d %H:%M:%S]";

wxMyLog* wxMyLog::Open(const wxString& path, wxWindow* dialog)
{
    // Mode "a" creates a missing file and places every write at the end.
    auto file = std::make_unique<wxFFile>(path, "a");
    FILE* fp = nullptr;
    if (file->IsOpened())
    {
        fp = file->fp();
        if (file->Length() > 0)
        {
            std::fputs("\n", fp);
            std::fflush(fp);
        }
    }
    else
        file.reset();
    // The timestamp format is set for every wxLog target, not just this one.
    wxLog::SetTimestamp(kTimestamp);
    return new wxMyLog(fp, std::move(file), dialog);
}

wxString wxMyLog::PathIn(const wxString& folder)
{
    if (folder.empty())
        return "log.txt";
    // A failure here shows up as the file that cannot be opened.
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    return wxFileName(folder, "log.txt").GetFullPath();
}

wxMyLog::wxMyLog(FILE* fp, std::unique_ptr<wxFFile> owned, wxWindow* parent)
    : wxLogStderr(fp), dialog(parent), file(std::move(owned))
{}

void wxMyLog::WriteLastLine(const wxString& line)
{
    // The line is logged before lineLock is taken, because the log call passes through DoLogRecord
    // and DoLogText, which take lineLock themselves.
    wxLogMessage("%s", line);
    wxCriticalSectionLocker lock(lineLock);
    sealed = true;
}

void wxMyLog::DoLogText(const wxString& msg)
{
    wxCriticalSectionLocker lock(lineLock);
    if (sealed)
        return;
    wxLogStderr::DoLogText(msg);
    // The flush targets the open file, or standard error when there is none.
    std::fflush(file ? file->fp() : stderr);
}

void wxMyLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    {
        wxCriticalSectionLocker lock(lineLock);
        if (sealed)
            return;
    }
    wxLogStderr::DoLogRecord(level, msg, info);
    // Only fatal and error records go on to raise a box; warnings and anything above them stop
    // here.
    if (level > wxLOG_Error)
        return;
    // Boxes only from the GUI thread; a worker's error is shown once the GUI
    // thread gets to it.
    if (wxThread::IsMain())
        wxMessageBox(msg, _("Error"), wxOK | wxICON_ERROR, dialog.get());
    else if (wxTheApp)
        wxTheApp->CallAfter([msg] { wxMessageBox(msg, _("Error"), wxOK | wxICON_ERROR, wxTheApp->GetTopWindow()); });
}
