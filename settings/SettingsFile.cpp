#include "settings/SettingsFile.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textfile.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kEnd[] = "# end: ";
const char kNotRestored[] = "# not restored: ";

wxString SystemError(int err)
{
    return wxString(std::strerror(err));
}

} // namespace

wxString SettingsBackupFolder()
{
    wxString home;
    if (!wxGetEnv("XDG_DATA_HOME", &home) || !wxFileName(home).IsAbsolute())
        home = wxFileName::GetHomeDir() + "/.local/share";
    return home + "/qwj2-loader/settings";
}

wxString SettingsBackupName(const wxString& serial, const wxDateTime& when)
{
    // The serial comes from the unit: it must not steer the path.
    wxString safe;
    for (wxUniChar c : serial)
    {
        const auto v = c.GetValue();
        const bool plain =
            (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || v == '-' || v == '_';
        safe += plain ? wxUniChar(c) : wxUniChar('_');
    }
    if (safe.empty())
        safe = "unknown";
    return safe + when.Format("-%Y%m%d-%H%M%S.txt");
}

qwj::Outcome SaveSettingsFile(const CUnitSettings& settings, const SettingsFileHeader& header, const wxString& path)
{
    const wxFileName name(path);
    if (!wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return qwj::Outcome::Failed(wxString::Format("cannot make the folder %s", name.GetPath()));

    wxString text;
    text << "# QWJ2 user settings: " << header.model << ", serial " << header.serial << ", main firmware "
         << header.mainVersion << "\n";
    text << "# saved " << wxDateTime::Now().FormatISOCombined(' ') << "\n";
    for (const auto& v : settings.values)
        text << v.first << "=" << v.second << "\n";
    for (const auto& e : settings.extras)
        text << kNotRestored << e.first << (e.first == e.second ? wxString() : "=" + e.second) << "\n";
    text << kEnd << settings.values.size() << " settings\n";
    const wxScopedCharBuffer bytes = text.utf8_str();

    // Written beside the target and renamed over it only once complete and
    // on the disk: a crash leaves either no file or a whole one.
    const wxString temporary = path + ".part";
    const int fd = open(temporary.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", temporary, SystemError(errno)));
    size_t done = 0;
    int err = 0;
    while (done < bytes.length())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.length() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temporary.fn_str(), path.fn_str()) != 0)
        err = errno;
    if (err != 0)
    {
        unlink(temporary.fn_str());
        return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", path, SystemError(err)));
    }
    return qwj::Outcome::Ok();
}

qwj::Outcome LoadSettingsFile(const wxString& path, CUnitSettings& settings)
{
    wxFFile file;
    {
        wxLogNull quiet; // the reason goes to the caller
        if (!file.Open(path, "rb"))
            return qwj::Outcome::Failed(wxString::Format(_("%s cannot be read: %s"), path, SystemError(errno)));
    }
    wxString text;
    if (!file.ReadAll(&text, wxConvUTF8))
        return qwj::Outcome::Failed(wxString::Format(_("%s cannot be read."), path));

    CUnitSettings loaded;
    size_t settingLines = 0;
    long promised = -1;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.length();)
    {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.EndsWith("\r"))
            line.RemoveLast();
        if (line.empty())
            continue;
        if (line.StartsWith(kEnd))
        {
            if (!line.Mid(sizeof kEnd - 1).BeforeFirst(' ').ToLong(&promised))
                promised = -1;
            continue;
        }
        if (line.StartsWith("#"))
            continue;
        const size_t eq = line.find('=');
        auto it = eq == wxString::npos ? loaded.values.end() : loaded.values.find(line.substr(0, eq));
        if (it == loaded.values.end())
            return qwj::Outcome::Failed(wxString::Format(_("%s, line %zu: not a user setting"), path, lineNumber));
        it->second = line.substr(eq + 1);
        ++settingLines;
    }
    if (promised < 0 || static_cast<size_t>(promised) != settingLines)
        return qwj::Outcome::Failed(
            wxString::Format(_("%s is incomplete: it does not end as a settings file written by this "
                               "program does"),
                             path));
    settings.values = loaded.values;
    settings.extras.clear();
    return qwj::Outcome::Ok();
}
