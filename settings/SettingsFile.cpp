#include "settings/SettingsFile.h"

#include "link/ComPort.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHeader[] = "# QWJ2 user settings: ";
const char kEnd[] = "# end: ";
// The byte order mark some editors put first in a UTF-8 file.
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kNotRestored[] = "# not restored: ";

wxString SystemError(int err)
{
    return wxString(std::strerror(err));
}

// A setting line in the file: the unit's line, whose characters take at most
// three bytes each in UTF-8 (two for the accented ones), plus a remark's
// prefix. Anything longer is no line of the unit's.
constexpr size_t kMaxLineBytes = 3 * CComPort::kMaxLineLength + 64;
// Every catalogue setting and every other line the unit may send, each at
// its longest, with room to spare.
constexpr off_t kMaxFileBytes = 32 * 1024 * 1024;

// The unit's bytes above 127 travel through the program as the characters
// U+FF80 to U+FFFF (CComPort::CharOf). In the file they are U+0080 to U+00FF,
// the Latin-1 reading of the same bytes, so the file is UTF-8 a person can
// read ("Büro TV") and every byte is exactly one character: nothing needs an
// escape, and the bytes go back to the unit as they came.
wxString ToFileText(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text)
    {
        const auto code = c.GetValue();
        const bool unitByte = code >= CComPort::kHighByteBase + 0x80 && code <= CComPort::kHighByteBase + 0xFF;
        out += unitByte ? wxUniChar(code - CComPort::kHighByteBase) : c;
    }
    return out;
}

// The reverse of ToFileText. Files written before it, which hold the unit's
// bytes as U+FF80 to U+FFFF, read the same. False, with the character, for
// one that no byte of the unit's stands for (a "€" typed into the file).
bool FromFileText(const wxString& text, wxString& out, wxUniChar& refused)
{
    out.clear();
    out.reserve(text.length());
    for (wxUniChar c : text)
    {
        const auto code = c.GetValue();
        if (code < 0x80)
            out += c;
        else if (code <= 0xFF)
            out += CComPort::CharOf(static_cast<uint8_t>(code));
        else if (code >= CComPort::kHighByteBase + 0x80 && code <= CComPort::kHighByteBase + 0xFF)
            out += c;
        else
        {
            refused = c;
            return false;
        }
    }
    return true;
}

} // namespace

wxString SettingsBackupFolder()
{
    wxString home;
    if (!wxGetEnv("XDG_DATA_HOME", &home) || !wxFileName(home).IsAbsolute())
        home = wxFileName::GetHomeDir() + "/.local/share";
    return home + "/qwj2-loader/settings";
}

wxString SerialForFileName(const wxString& serial)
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
    return safe;
}

wxString SettingsBackupName(const wxString& serial, const wxDateTime& when)
{
    return SerialForFileName(serial) + when.Format("-%Y%m%d-%H%M%S.txt");
}

wxString RestoreCommand(const wxString& path)
{
    bool plain = !path.empty();
    for (wxUniChar c : path)
    {
        const auto v = c.GetValue();
        plain = plain && ((v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') ||
                          wxString("/._-+,:=@%").Find(c) != wxNOT_FOUND);
    }
    wxString quoted = path;
    if (!plain)
    {
        quoted.Replace("'", "'\\''");
        quoted = "'" + quoted + "'";
    }
    return "qwj2-flash settings restore " + quoted;
}

qwj::Outcome SaveSettingsFile(const CUnitSettings& settings, const SettingsFileHeader& header, const wxString& path)
{
    const wxFileName name(path);
    errno = 0;
    if (!wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return qwj::Outcome::Failed(wxString::Format("cannot make the folder %s: %s", name.GetPath(),
                                                     errno ? SystemError(errno) : wxString("refused")));

    wxString text;
    text << kHeader << header.model << ", serial " << header.serial << ", main firmware " << header.mainVersion << "\n";
    text << "# saved " << wxDateTime::Now().FormatISOCombined(' ') << "\n";
    for (const auto& v : settings.values)
        text << ToFileText(v.first) << "=" << ToFileText(v.second) << "\n";
    for (const auto& e : settings.extras)
        text << kNotRestored << ToFileText(e.first) << (e.first == e.second ? wxString() : "=" + ToFileText(e.second))
             << "\n";
    text << kEnd << settings.values.size() << " settings\n";
    const wxScopedCharBuffer bytes = text.utf8_str();

    return WriteFileWhole(path, std::string(bytes.data(), bytes.length()));
}

qwj::Outcome WriteFileWhole(const wxString& path, const std::string& bytes)
{
    // Written beside the target and renamed over it only once complete and
    // on the disk: a crash leaves either no file or a whole one.
    const wxString temporary = path + ".part";
    const int fd = open(temporary.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", temporary, SystemError(errno)));
    size_t done = 0;
    int err = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
    // The new name is on the disk once its folder is.
    const int folder = open(wxFileName(path).GetPath().fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        fsync(folder);
        close(folder);
    }
    return qwj::Outcome::Ok();
}

qwj::Outcome LoadSettingsFile(const wxString& path, CUnitSettings& settings, SettingsFileOrigin* origin)
{
    // Not blocking: a FIFO or a device named by mistake must be refused, not
    // waited on.
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return qwj::Outcome::Failed(wxString::Format(_("%s cannot be read: %s"), path, SystemError(errno)));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return qwj::Outcome::Failed(wxString::Format(_("%s is not a settings file: it is not a regular file"), path));
    }
    if (info.st_size > kMaxFileBytes)
    {
        close(fd);
        return qwj::Outcome::Failed(
            wxString::Format(_("%s is not a settings file: it holds %lld bytes, more than any settings file (%lld)"),
                             path, static_cast<long long>(info.st_size), static_cast<long long>(kMaxFileBytes)));
    }
    FILE* file = fdopen(fd, "rb");
    if (!file)
    {
        close(fd);
        return qwj::Outcome::Failed(wxString::Format(_("%s cannot be read: %s"), path, SystemError(errno)));
    }

    // The catalogue's keys, to look each line's key up in.
    const CUnitSettings catalogue;
    // Only what the file names: a setting it leaves out is never written,
    // so a short file cannot put defaults over the unit's own values.
    CUnitSettings::Map named;
    bool byProgram = false;
    size_t settingLines = 0;
    long promised = -1;
    size_t lineNumber = 0;
    std::string bytes;
    wxString failure;
    for (bool more = true; more && failure.empty();)
    {
        // One line, never longer than the longest line the unit sends.
        bytes.clear();
        int c;
        while ((c = std::getc(file)) != EOF && c != '\n')
        {
            if (bytes.size() == kMaxLineBytes)
                break;
            bytes += static_cast<char>(c);
        }
        more = c != EOF;
        if (c == EOF && std::ferror(file))
        {
            failure = wxString::Format(_("%s cannot be read: %s"), path, SystemError(errno));
            break;
        }
        ++lineNumber;
        if (c != EOF && c != '\n')
        {
            failure = wxString::Format(_("%s, line %zu: longer than any line the unit sends (%zu characters)"), path,
                                       lineNumber, CComPort::kMaxLineLength);
            break;
        }
        if (lineNumber == 1 && bytes.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0)
            bytes.erase(0, sizeof kByteOrderMark - 1);
        if (!bytes.empty() && bytes.back() == '\r')
            bytes.pop_back();
        // The program writes its header first, so a file of its cut short
        // holds it or no setting at all (refused below all the same).
        byProgram = byProgram || bytes.compare(0, sizeof kHeader - 1, kHeader) == 0;
        if (bytes.empty())
            continue;
        const wxString line = wxString::FromUTF8(bytes.data(), bytes.size());
        if (line.empty())
        {
            failure = wxString::Format(_("%s, line %zu: not UTF-8 text"), path, lineNumber);
            break;
        }
        if (line.StartsWith(kEnd))
        {
            if (!line.Mid(sizeof kEnd - 1).BeforeFirst(' ').ToLong(&promised))
                promised = -1;
            continue;
        }
        if (line.StartsWith("#"))
            continue;
        const size_t eq = line.find('=');
        const wxString key = eq == wxString::npos ? wxString() : line.substr(0, eq);
        if (eq == wxString::npos || catalogue.values.count(key) == 0)
        {
            failure = wxString::Format(_("%s, line %zu: not a user setting"), path, lineNumber);
            break;
        }
        wxString value;
        wxUniChar refused;
        if (!FromFileText(line.substr(eq + 1), value, refused))
        {
            failure = wxString::Format(_("%s, line %zu: the unit cannot take the character %s (U+%04X)"), path,
                                       lineNumber, wxString(refused), static_cast<unsigned>(refused.GetValue()));
            break;
        }
        if (line.length() > CComPort::kMaxLineLength)
        {
            failure = wxString::Format(_("%s, line %zu: longer than any line the unit sends (%zu characters)"), path,
                                       lineNumber, CComPort::kMaxLineLength);
            break;
        }
        named[key] = value;
        ++settingLines;
    }
    std::fclose(file);
    if (!failure.empty())
        return qwj::Outcome::Failed(failure);
    if (byProgram && (promised < 0 || static_cast<size_t>(promised) != settingLines))
        return qwj::Outcome::Failed(
            wxString::Format(_("%s is incomplete: it does not end as a settings file written by this "
                               "program does"),
                             path));
    if (!byProgram && !origin)
        return qwj::Outcome::Failed(wxString::Format(_("%s was not written by this program (it has no header of "
                                                       "the program's): only the whole settings a run "
                                                       "saved can be taken here"),
                                                     path));
    if (named.empty())
        return qwj::Outcome::Failed(
            wxString::Format(_("%s names no user setting: there is nothing to write to the unit"), path));
    if (origin)
        *origin = byProgram ? SettingsFileOrigin::Program : SettingsFileOrigin::Hand;
    settings.values.swap(named);
    settings.extras.clear();
    return qwj::Outcome::Ok();
}
