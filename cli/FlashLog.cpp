/*
 * A wxLog target: lines at Message level or more severe are written with a time stamp and a
 * severity prefix to a file opened for appending, and each line is flushed as it is written. The
 * write happens under lineMutex, so lines from several threads do not interleave. The callbacks
 * run after the lock is let go. Errors and warnings then go to onProblem; other lines go to
 * onLine. Until Open succeeds, the file is null and only the callbacks see the lines.
 */
#include "cli/FlashLog.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The wizard's time stamp, so both programs' logs read alike.
const char kTimestamp[] = "[%Y-%m-%d %H:%M:%S]";

} // namespace

CFlashLog::~CFlashLog()
{
    // Closing the stream also closes the descriptor it was made from.
    if (file)
        std::fclose(file);
}

wxString CFlashLog::DefaultPath()
{
    wxString state;
    // An unset or relative XDG_STATE_HOME falls back to ~/.local/state.
    if (!wxGetEnv("XDG_STATE_HOME", &state) || !wxFileName(state).IsAbsolute())
        state = wxFileName::GetHomeDir() + "/.local/state";
    return state + "/qwj2-loader/qwj2-flash.log";
}

bool CFlashLog::Open(const wxString& name, wxString* error)
{
    const wxFileName file(name);
    const wxString folder = file.GetPath();
    // Every missing folder on the way is made with mode 0700; an existing folder keeps its mode.
    if (!folder.empty() && !wxFileName::DirExists(folder) && !wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL))
    {
        if (error)
            *error = wxString::Format("cannot make the folder %s", folder);
        return false;
    }
    // O_APPEND puts each write at the end even when another process appends too; O_CLOEXEC keeps
    // the descriptor out of child programs.
    const int fd = open(name.fn_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        if (error)
            *error = wxString::Format("cannot write %s: %s", name, std::strerror(errno));
        return false;
    }
    // On success the stream owns fd. On failure fd is still open here and is closed by hand.
    this->file = fdopen(fd, "a");
    if (!this->file)
    {
        close(fd);
        if (error)
            *error = wxString::Format("cannot write %s", name);
        return false;
    }
    // The reported position of a newly opened append stream need not be the end, so a seek to the
    // end is also checked; a length above 0 means earlier runs' lines are there.
    if (std::ftell(this->file) > 0 || lseek(fd, 0, SEEK_END) > 0)
    {
        std::fputs("\n", this->file);
        std::fflush(this->file);
    }
    path = name;
    return true;
}

void CFlashLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    // Verbose, status, debug and trace messages are not the wizard's lines.
    if (level > wxLOG_Message)
        return;
    wxString prefix;
    // Fatal errors and errors both get the "Error: " prefix.
    if (level <= wxLOG_Error)
        prefix = "Error: ";
    else if (level == wxLOG_Warning)
        prefix = "Warning: ";
    const wxString line = wxDateTime(info.timestamp).Format(kTimestamp) + ": " + prefix + msg + "\n";
    {
        std::lock_guard<std::mutex> lock(lineMutex);
        if (file)
        {
            const wxScopedCharBuffer bytes = line.utf8_str();
            std::fwrite(bytes.data(), 1, bytes.length(), file);
            std::fflush(file);
        }
    }
    // A warning goes to the file and onProblem only; a message goes to the file and onLine,
    // without its final line end.
    if (level <= wxLOG_Warning && onProblem)
        onProblem(level, msg);
    else if (level > wxLOG_Warning && onLine)
        onLine(line.Left(line.length() - 1));
}
