/*
 * Keeps the per-upgrade journal on disk and reads it back. Begin claims a free file stem by
 * creating "<stem>.journal.part" exclusively, saves the settings file under that stem and creates
 * the journal at "settings saved". Each later step is appended and flushed before the caller goes
 * on, and Note and Finish end a run with "settings restored" then "done". ReadJournal parses a
 * file back, dropping a last line without a line end. ReadAll and Unfinished decide, newest first,
 * which runs are still to be finished, and Tidy clears ".part" files left by killed runs.
 */
#include "settings/UpgradeJournal.h"

#include "settings/SettingsFile.h"
#include "settings/UnitSettings.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ReadJournal refuses any text that does not begin with this line.
const char kFirstLine[] = "# QWJ2 main controller upgrade journal";
// Used for step stamps and "started=" alike, and ReadJournal parses with it too: changing it makes
// the step lines of existing journals unrecognised, so they are silently ignored.
const char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";
// A journal is a dozen short lines; anything much longer is something else.
constexpr off_t kMaxJournalBytes = 64 * 1024;

// ReadJournal only recognises step words listed here: a step missing from this list is written but
// never read back.
const JournalStep kSteps[] = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,  JournalStep::ImageSent,
                              JournalStep::ChecksumGood,  JournalStep::ChecksumFailed, JournalStep::SettingsRestored,
                              JournalStep::Done};

wxString SystemError(int err)
{
    return wxString(std::strerror(err));
}

// A value from the unit or the command line on one line of its own.
wxString OneLine(const wxString& text)
{
    // Control characters and DEL become '?', so a value cannot split into extra lines; "AB\nC" is
    // written as "AB?C".
    wxString out;
    for (wxUniChar c : text)
        out += c.GetValue() < 0x20 || c.GetValue() == 0x7F ? wxUniChar('?') : c;
    return out;
}

// Writes all of text to fd and flushes it to the disk; 0 or the errno.
int WriteAndSync(int fd, const std::string& text)
{
    size_t done = 0;
    // write may take only part of the text: the loop resumes at done until everything is written.
    while (done < text.size())
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, so the loop cannot spin forever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    // fsync puts the step on the disk before the caller takes the next step; a failed sync is
    // reported like a failed write.
    return fsync(fd) == 0 ? 0 : errno;
}

std::string StepLine(JournalStep step)
{
    // Time, a space, the step's words and a newline; only a line with its newline counts when read
    // back.
    return std::string((wxDateTime::Now().Format(kTimeFormat) + " " + JournalStepName(step) + "\n").utf8_str());
}

} // namespace

const char* JournalStepName(JournalStep step)
{
    switch (step)
    {
    case JournalStep::SettingsSaved:
        return "settings saved";
    case JournalStep::LoaderEntered:
        return "loader entered";
    case JournalStep::ImageSent:
        return "image sent";
    case JournalStep::ChecksumGood:
        return "checksum good";
    case JournalStep::ChecksumFailed:
        return "checksum failed";
    case JournalStep::SettingsRestored:
        return "settings restored";
    case JournalStep::Done:
        return "done";
    }
    // Reached only for a value outside the enum; its empty words match no step when read.
    return "";
}

bool CJournal::Reached(JournalStep step) const
{
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

bool CJournal::MainConfirmed() const
{
    // A later attempt of the same run may have programmed it again: the
    // last word on the checksum counts.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    {
        if (*it == JournalStep::ChecksumGood)
            return true;
        if (*it == JournalStep::ChecksumFailed || *it == JournalStep::LoaderEntered)
            return false;
    }
    return false;
}

wxString CJournal::LastStep() const
{
    // Empty for a journal with no steps.
    return steps.empty() ? wxString() : wxString(JournalStepName(steps.back()));
}

qwj::Outcome CJournal::Create(JournalStep first)
{
    const wxFileName name(path);
    // errno is cleared so that a refusal that sets no errno is reported as "refused" and not as a
    // stale error.
    errno = 0;
    if (!wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return qwj::Outcome::Failed(wxString::Format("cannot make the folder %s: %s", name.GetPath(),
                                                     errno ? SystemError(errno) : wxString("refused")));
    // A start time the caller already set is kept.
    if (!started.IsValid())
        started = wxDateTime::Now();
    wxString text;
    text << kFirstLine << "\n# what a run reached, one step a line; \"done\" ends it\n";
    text << "serial=" << OneLine(serial) << "\n";
    text << "model=" << OneLine(model) << "\n";
    text << "build=" << OneLine(build) << "\n";
    text << "config=" << OneLine(config) << "\n";
    text << "port=" << OneLine(port) << "\n";
    text << "from=" << OneLine(fromVersion) << "\n";
    text << "to=" << OneLine(toVersion) << "\n";
    // Only the file name is kept; ReadJournal rebuilds the path beside the journal.
    text << "settings=" << OneLine(wxFileName(settingsFile).GetFullName()) << "\n";
    text << "started=" << started.Format(kTimeFormat) << "\n";
    // The header and the first step go in one write; steps is only set once that succeeded, so
    // memory never claims a step the disk lacks.
    if (const qwj::Outcome written = WriteFileWhole(path, std::string(text.utf8_str()) + StepLine(first)); !written)
        return written;
    steps.assign(1, first);
    return qwj::Outcome::Ok();
}

qwj::Outcome CJournal::Append(JournalStep step)
{
    // No O_CREAT: Append fails on a journal Create has not written.
    const int fd = open(path.fn_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", path, SystemError(errno)));
    int err = WriteAndSync(fd, StepLine(step));
    // A close error is reported only if the write itself succeeded; the first error wins.
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", path, SystemError(err)));
    // The step is recorded in memory only after it is flushed.
    steps.push_back(step);
    return qwj::Outcome::Ok();
}

wxString JournalPathFor(const wxString& settingsFile)
{
    // "a.txt" becomes "a.journal", while "a.cfg" becomes "a.cfg.journal".
    wxString stem = settingsFile;
    if (stem.EndsWith(".txt"))
        stem.RemoveLast(4);
    return stem + ".journal";
}

qwj::Outcome ReadJournal(const wxString& path, CJournal& journal)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses anything but a regular
    // file.
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return qwj::Outcome::Failed(wxString::Format("%s cannot be read: %s", path, SystemError(errno)));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxJournalBytes)
    {
        close(fd);
        return qwj::Outcome::Failed(wxString::Format("%s is not a journal", path));
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    // One read; a short read is accepted and the string is cut to what arrived.
    const ssize_t got = read(fd, &bytes[0], bytes.size());
    close(fd);
    if (got < 0)
        return qwj::Outcome::Failed(wxString::Format("%s cannot be read: %s", path, SystemError(errno)));
    bytes.resize(static_cast<size_t>(got));
    // A step cut short by a crash has no line end: it was not reached.
    const size_t end = bytes.rfind('\n');
    // If no newline is left at all, the text is empty and is refused as no journal.
    bytes.resize(end == std::string::npos ? 0 : end + 1);
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!text.StartsWith(kFirstLine))
        return qwj::Outcome::Failed(wxString::Format("%s is not a journal", path));

    CJournal read;
    read.path = wxFileName(path).GetAbsolutePath();
    wxString settingsName;
    // wxTOKEN_STRTOK skips empty lines.
    for (const wxString& line : wxStringTokenize(text, "\n", wxTOKEN_STRTOK))
    {
        if (line.StartsWith("#"))
            continue;
        wxDateTime when;
        wxString::const_iterator rest;
        // A step line is a time that parses and is followed by a space; words matching no step are
        // ignored.
        if (when.ParseFormat(line, kTimeFormat, &rest) && rest != line.end() && *rest == ' ')
        {
            const wxString words(rest + 1, line.end());
            for (JournalStep step : kSteps)
                if (words == JournalStepName(step))
                    read.steps.push_back(step);
            continue;
        }
        // Unknown keys are ignored; a repeated key keeps its last value.
        const wxString key = line.BeforeFirst('=');
        const wxString value = line.AfterFirst('=');
        if (key == "serial")
            read.serial = value;
        else if (key == "model")
            read.model = value;
        else if (key == "build")
            read.build = value;
        else if (key == "config")
            read.config = value;
        else if (key == "port")
            read.port = value;
        else if (key == "from")
            read.fromVersion = value;
        else if (key == "to")
            read.toVersion = value;
        else if (key == "settings")
            settingsName = value;
        else if (key == "started")
            read.started.ParseFormat(value, kTimeFormat);
    }
    // Only a plain name: the file lies beside the journal, wherever the
    // folder has been moved.
    if (settingsName.empty() || settingsName.Find('/') != wxNOT_FOUND || settingsName == "." || settingsName == "..")
        return qwj::Outcome::Failed(wxString::Format("%s names no settings file", path));
    read.settingsFile = wxFileName(read.path).GetPath() + "/" + settingsName;
    // Without a readable "started=", the file's modification time stands in.
    if (!read.started.IsValid())
        read.started = wxDateTime(static_cast<time_t>(info.st_mtime));
    // journal is only changed on success; on every failure it is left as it was.
    journal = read;
    return qwj::Outcome::Ok();
}

bool SettingsFileSerial(const wxString& settingsFile, wxString& serial)
{
    const int fd = open(settingsFile.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only the first 512 bytes are read: a first line longer than that is refused.
    char head[512];
    struct stat info;
    const ssize_t got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, head, sizeof head) : -1;
    close(fd);
    if (got <= 0)
        return false;
    const std::string bytes(head, static_cast<size_t>(got));
    const size_t end = bytes.find('\n');
    if (end == std::string::npos)
        return false;
    const wxString first = wxString::FromUTF8(bytes.data(), end);
    // "# QWJ2 user settings: <model>, serial <serial>, main firmware <version>"
    if (!first.StartsWith("# QWJ2 user settings: "))
        return false;
    const size_t at = first.find(", serial ");
    const size_t firmware = first.rfind(", main firmware ");
    // 9 is the length of ", serial "; the serial lies between it and the last ", main firmware ",
    // e.g. "R440, serial S1, main firmware <version>" gives "S1".
    if (at == wxString::npos || firmware == wxString::npos || firmware < at + 9)
        return false;
    serial = first.substr(at + 9, firmware - at - 9);
    return true;
}

namespace {

// Takes "<stem>.journal.part" for this run alone (created exclusively) where
// neither the stem's settings file nor its journal exists yet. Each run of
// this program does the same before it writes under a stem, so two runs in
// the same second, or two units without a serial, never share one.
qwj::Outcome ReserveStem(const wxString& folder, const wxString& serial, const wxDateTime& when, wxString& stem)
{
    // The stem is the backup file name without its four-character ".txt".
    wxString base = SettingsBackupName(serial, when);
    base.RemoveLast(4); // ".txt"
    // Candidates are base, then base-2 up to base-1000.
    for (int n = 1; n <= 1000; ++n)
    {
        const wxString candidate = folder + "/" + base + (n == 1 ? wxString() : wxString::Format("-%d", n));
        // A stem is skipped if any of its files exists; an existing ".journal.part" is caught by
        // O_EXCL below.
        if (wxFileName::Exists(candidate + ".txt") || wxFileName::Exists(candidate + ".journal") ||
            wxFileName::Exists(candidate + ".txt.part"))
            continue;
        const wxString reservation = candidate + ".journal.part";
        // O_EXCL makes the claim atomic: EEXIST means another run holds this stem, so the next one
        // is tried.
        const int fd = open(reservation.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return qwj::Outcome::Failed(wxString::Format("cannot write %s: %s", reservation, SystemError(errno)));
        // The reservation stays as an empty file until Create replaces it.
        close(fd);
        stem = candidate;
        return qwj::Outcome::Ok();
    }
    return qwj::Outcome::Failed(wxString::Format("no free name for %s in %s", base, folder));
}

} // namespace

qwj::Outcome CUpgradeRecords::Begin(const CUnitSettings& settings, const SettingsFileHeader& header,
                                    CJournal& journal) const
{
    errno = 0;
    if (!wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL))
        return qwj::Outcome::Failed(wxString::Format("cannot make the folder %s: %s", folder,
                                                     errno ? SystemError(errno) : wxString("refused")));
    // Leftovers of this serial's killed runs are resolved before a new stem is chosen; without a
    // serial nothing is tidied.
    if (!journal.serial.empty())
        Tidy(journal.serial);
    if (!journal.started.IsValid())
        journal.started = wxDateTime::Now();
    wxString stem;
    if (const qwj::Outcome reserved = ReserveStem(folder, journal.serial, journal.started, stem); !reserved)
        return reserved;
    const wxString settingsFile = stem + ".txt";
    const wxString journalPath = stem + ".journal";
    if (const qwj::Outcome saved = SaveSettingsFile(settings, header, settingsFile); !saved)
    {
        // The reservation is removed so that a failed save leaves the stem free again.
        unlink((journalPath + ".part").fn_str());
        return saved;
    }
    journal.settingsFile = settingsFile;
    journal.path = journalPath;
    // Steps of any earlier run in this object are dropped, so the journal starts at "settings
    // saved".
    journal.steps.clear();
    // Create writes through the reservation and renames it into place.
    if (const qwj::Outcome written = journal.Create(JournalStep::SettingsSaved); !written)
    {
        unlink((journalPath + ".part").fn_str());
        return written;
    }
    return qwj::Outcome::Ok();
}

qwj::Outcome CUpgradeRecords::Note(CJournal& journal, JournalStep step)
{
    // Both ending steps go through Finish, so "settings restored" is always followed by "done".
    if (step == JournalStep::Done || step == JournalStep::SettingsRestored)
        return Finish(journal);
    if (journal.Finished())
        return qwj::Outcome::Failed(wxString::Format("%s is finished: no step follows \"done\"", journal.path));
    return journal.Append(step);
}

qwj::Outcome CUpgradeRecords::Finish(CJournal& journal)
{
    // Finishing a finished journal writes nothing and succeeds.
    if (journal.Finished())
        return qwj::Outcome::Ok();
    // "settings restored" is not written twice, and if writing it fails, "done" is not written.
    if (!journal.Reached(JournalStep::SettingsRestored))
        if (const qwj::Outcome written = journal.Append(JournalStep::SettingsRestored); !written)
            return written;
    return journal.Append(JournalStep::Done);
}

wxString CUpgradeRecords::FinishedBy(const wxString& settingsFile) const
{
    // The newest unfinished journal whose settings path equals the given string exactly is closed,
    // and the search stops there.
    for (CJournal& journal : ReadAll())
    {
        if (journal.Finished() || journal.settingsFile != settingsFile)
            continue;
        if (const qwj::Outcome closed = Finish(journal); !closed)
        {
            wxLogMessage("journal %s not closed: %s", journal.path, closed.Reason());
            return wxString();
        }
        wxLogMessage("journal %s closed: its settings were written back", journal.path);
        return journal.path;
    }
    return wxString();
}

std::vector<CJournal> CUpgradeRecords::ReadAll() const
{
    std::vector<CJournal> found;
    // No folder means no journals.
    if (!wxDir::Exists(folder))
        return found;
    wxDir dir(folder);
    wxString name;
    // "*.journal" does not match reservations ending ".journal.part".
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.journal", wxDIR_FILES); more; more = dir.GetNext(&name))
    {
        CJournal journal;
        if (const qwj::Outcome read = ReadJournal(folder + "/" + name, journal); !read)
        {
            // An unreadable journal is logged and skipped, never removed.
            wxLogMessage("journal left alone: %s", read.Reason());
            continue;
        }
        found.push_back(journal);
    }
    // Newest start first; equal start times order by path, descending.
    std::stable_sort(found.begin(), found.end(), [](const CJournal& a, const CJournal& b) {
        return a.started.IsLaterThan(b.started) || (a.started == b.started && a.path > b.path);
    });
    return found;
}

std::vector<CJournal> CUpgradeRecords::Unfinished(const wxString& serial) const
{
    const std::vector<CJournal> all = ReadAll();
    std::vector<CJournal> left;
    for (size_t i = 0; i < all.size(); ++i)
    {
        const CJournal& journal = all[i];
        if (!serial.empty() && journal.serial != serial)
            continue;
        // Killed between its last two lines: its settings are back.
        if (journal.Finished() || journal.Reached(JournalStep::SettingsRestored))
            continue;
        // Before "loader entered" the unit's flash was untouched, so there is nothing to finish.
        if (!journal.Reached(JournalStep::LoaderEntered))
        {
            wxLogMessage("journal %s: nothing on the unit had been changed (reached: %s); not offered", journal.path,
                         journal.LastStep());
            continue;
        }
        // all is newest first: any journal before this one is later.
        const CJournal* later = nullptr;
        // Only indices before i are newer; a journal without a serial is never superseded.
        for (size_t k = 0; k < i && !later; ++k)
            if (!journal.serial.empty() && all[k].serial == journal.serial &&
                (all[k].Reached(JournalStep::LoaderEntered) || all[k].Finished()))
                later = &all[k];
        if (later)
        {
            wxLogMessage("journal %s: a later upgrade of the unit (%s) supersedes it; not offered", journal.path,
                         later->path);
            continue;
        }
        left.push_back(journal);
    }
    return left;
}

size_t CUpgradeRecords::Tidy(const wxString& serial) const
{
    if (!wxDir::Exists(folder))
        return 0;
    wxDir dir(folder);
    wxArrayString names;
    wxString name;
    // A journal being created is a part too: it had not begun, and nothing
    // on the unit had been changed.
    for (const wxString& pattern :
         {SerialForFileName(serial) + "-*.txt.part", SerialForFileName(serial) + "-*.journal.part"})
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, pattern, wxDIR_FILES); more; more = dir.GetNext(&name))
            names.Add(name);
    for (const wxString& part : names)
    {
        const wxString path = folder + "/" + part;
        wxString whole = path;
        // Drops ".part": "x.txt.part" becomes "x.txt".
        whole.RemoveLast(5);
        CUnitSettings settings;
        // Cut short, it holds no end line and is refused; whole, it was
        // killed between its last byte and the rename.
        if (whole.EndsWith(".txt") && !wxFileName::FileExists(whole) && LoadSettingsFile(path, settings) &&
            rename(path.fn_str(), whole.fn_str()) == 0)
            wxLogMessage("settings file finished: %s was whole, now %s", path, whole);
        else if (unlink(path.fn_str()) == 0)
            wxLogMessage("half-written file removed: %s", path);
        else
            wxLogMessage("half-written file left: %s cannot be removed: %s", path, SystemError(errno));
    }
    // Counts every file seen, including those that could not be removed.
    return names.size();
}
