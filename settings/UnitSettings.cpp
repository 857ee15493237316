// Reading the unit's user settings before its main firmware is replaced and
// writing them back afterwards. Older firmware names and values a few settings
// differently; TranslateLine brings them to the current form on the way in.
#include "settings/UnitSettings.h"

#include "link/BuildInfo.h"
#include "link/ComPort.h"
#include "settings/SettingsCatalogue.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/regex.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Every group the unit knows, asked in one write; the unit answers each with
// one line per setting.
const char kGroupQueries[] = "Main?\rZone2?\rZone3?\rZone4?\rSource1?\rSource2?\rSource3?\rSource4?\r"
                             "Source5?\rSource6?\rSource7?\rSource8?\rSource9?\rSource10?\rPreset1?\r"
                             "Preset2?\rPreset3?\rPreset4?\rPreset5?\rAudyssey?\rDirac?\rTuner?\riPod?\rTerminal?\r";

// The dump ends when the unit has been quiet this long.
constexpr unsigned kSilenceMs = 1000;
constexpr unsigned kLineStepMs = 10;
// Audyssey settings take the unit longer to apply.
constexpr unsigned kAudysseyReplyMs = 100;
constexpr unsigned kReplyMs = 50;

// Item names of older firmware and their current names.
const struct
{
    const char* from;
    const char* to;
} kRenames[] = {
    {"ListeningMode.DolbyDigital", "ListeningMode.Dolby.Surround"},
    {"ListeningMode.DolbyDigital2ch", "ListeningMode.Dolby.Stereo"},
    {"ListeningMode.DTS", "ListeningMode.DTS.Surround"},
    {"ListeningMode.Digital", "ListeningMode.PCM.Stereo"},
};

// Groups whose older back-speaker pair (Config1, Config2) is converted.
const char* const kBackSpeakerGroups[] = {
    "Main", "Preset1", "Preset2", "Preset3", "Preset4", "Preset5", "Audyssey",
};

// Walks a text as UTF-16 code units, the order the unit's keys have always
// been sorted in (characters beyond U+FFFF come as surrogate pairs).
class CUtf16Units
{
public:
    CUtf16Units(wxString::const_iterator from, wxString::const_iterator end) : it(from), end(end) {}

    bool Next(uint32_t& unit)
    {
        if (pending)
        {
            unit = pending;
            pending = 0;
            return true;
        }
        if (it == end)
            return false;
        uint32_t c = static_cast<uint32_t>((*it).GetValue());
        ++it;
        if (c < 0x10000)
        {
            unit = c;
        }
        else
        {
            c -= 0x10000;
            unit = 0xD800 + ((c >> 10) & 0x3FF);
            pending = 0xDC00 + (c & 0x3FF);
        }
        return true;
    }

private:
    wxString::const_iterator it;
    wxString::const_iterator end;
    uint32_t pending = 0;
};

bool Below(const wxString& version, const char* limit)
{
    return version.compare(limit) < 0;
}

} // namespace

bool CUnitSettings::KeyLess::operator()(const wxString& a, const wxString& b) const
{
    auto ia = a.begin(), ib = b.begin();
    while (ia != a.end() && ib != b.end() && *ia == *ib)
    {
        ++ia;
        ++ib;
    }
    if (ia == a.end() || ib == b.end())
        return ia == a.end() && ib != b.end();
    // Two characters of the same kind (both below U+10000, or both above)
    // order like their code units; only a mix needs the units themselves.
    const uint32_t ca = static_cast<uint32_t>((*ia).GetValue());
    const uint32_t cb = static_cast<uint32_t>((*ib).GetValue());
    if ((ca < 0x10000) == (cb < 0x10000))
        return ca < cb;
    CUtf16Units ua(ia, a.end()), ub(ib, b.end());
    for (;;)
    {
        uint32_t ua1, ub1;
        const bool moreA = ua.Next(ua1);
        const bool moreB = ub.Next(ub1);
        if (!moreA || !moreB)
            return !moreA && moreB;
        if (ua1 != ub1)
            return ua1 < ub1;
    }
}

CUnitSettings::CUnitSettings()
{
    Reset();
}

CUnitSettings::~CUnitSettings() = default;

void CUnitSettings::Reset()
{
    // Sorted once; every later reset is a plain copy.
    static const Map defaults = [] {
        Map m;
        size_t count = 0;
        const SettingDefault* catalogue = GetSettingsCatalogue(&count);
        for (size_t i = 0; i < count; ++i)
            m.emplace(catalogue[i].key, catalogue[i].value);
        return m;
    }();
    values = defaults;
    extras.clear();
    readBack = qwj::Outcome::Ok();
    notKept.clear();
}

qwj::Outcome CUnitSettings::Retrieve(CComPort& port, const wxString& mainVersion, int dspBoardIndex, bool logSettings)
{
    wxLogMessage("retrieve current user settings");
    if (!port.SendCommand(kGroupQueries, true, true))
        return qwj::Outcome::Failed("the settings queries could not be sent: " + port.WriteError());
    const auto end = qwj::SteadyClock::now() + std::chrono::milliseconds(port.Time().Budget(kRetrieveLimitMs));
    // A line cut short by the silence is not a setting and is dropped.
    wxString line;
    size_t lines = 0;
    // Only a silence ends the dump: the read that stopped at the end is
    // told apart by the read itself, as the clock looked at afterwards may
    // still show a moment left.
    bool endReached = false;
    while (port.ReadLineUntil(line, kSilenceMs, kLineStepMs, end, &endReached))
    {
        if (++lines > kMaxRetrieveLines)
            return qwj::Outcome::Failed(
                wxString::Format("the unit sent more than %zu lines for its settings", kMaxRetrieveLines));
        TranslateLine(line, mainVersion, dspBoardIndex);
        StoreLine(line, logSettings);
    }
    if (port.IsGone())
        return qwj::Outcome::Failed("the line was lost: " + port.Line().Reason());
    if (endReached || qwj::MsLeft(end) == 0)
        return qwj::Outcome::Failed(
            wxString::Format("the unit kept sending for more than %u s", kRetrieveLimitMs / 1000));
    ConvertBackSpeaker();
    return qwj::Outcome::Ok();
}

namespace {

// The keys whose values differ between two maps, or that only one holds.
wxString DifferingKeys(const CUnitSettings::Map& a, const CUnitSettings::Map& b)
{
    wxString keys;
    size_t count = 0;
    auto note = [&](const wxString& key) {
        if (++count <= 5)
            keys += (keys.empty() ? "" : ", ") + key;
    };
    for (const auto& entry : a)
        if (auto it = b.find(entry.first); it == b.end() || it->second != entry.second)
            note(entry.first);
    for (const auto& entry : b)
        if (a.find(entry.first) == a.end())
            note(entry.first);
    if (count > 5)
        keys += wxString::Format(" and %zu more", count - 5);
    return keys;
}

} // namespace

qwj::Outcome CUnitSettings::RetrieveChecked(CComPort& port, const wxString& mainVersion, int dspBoardIndex,
                                            bool logSettings)
{
    std::vector<CUnitSettings> reads;
    for (int i = 0; i < kMaxReads; ++i)
    {
        CUnitSettings read;
        // The lines of the first read are logged; a later read that differs
        // is logged by the keys it differs in.
        if (const qwj::Outcome outcome = read.Retrieve(port, mainVersion, dspBoardIndex, logSettings && i == 0);
            !outcome)
            return outcome;
        for (const CUnitSettings& earlier : reads)
            if (earlier.values == read.values && earlier.extras == read.extras)
            {
                values = std::move(read.values);
                extras = std::move(read.extras);
                return qwj::Outcome::Ok();
            }
        if (!reads.empty())
            wxLogMessage("user settings read %d differs from read %d in %s", i + 1, i,
                         DifferingKeys(reads.back().values, read.values) +
                             DifferingKeys(reads.back().extras, read.extras));
        reads.push_back(std::move(read));
    }
    return qwj::Outcome::Failed(
        wxString::Format("no two of %d reads of the settings agreed (a noisy line or unit)", kMaxReads));
}

void CUnitSettings::StoreLine(const wxString& line, bool logSettings)
{
    const size_t eq = line.find('=');
    if (eq == 0)
        return;
    const bool hasValue = eq != wxString::npos;
    const wxString key = hasValue ? line.substr(0, eq) : line;
    const wxString value = hasValue ? line.substr(eq + 1) : line;

    // A line without "=" is no setting, even when it reads like a catalogue
    // key: storing its text as that setting's value would write it back.
    auto it = hasValue ? values.find(key) : values.end();
    if (it == values.end())
    {
        if (logSettings)
            wxLogMessage("%s", line);
        extras[key] = value;
        return;
    }
    if (it->second == value)
        return;
    if (logSettings)
        wxLogMessage("%s", line);
    it->second = value;
}

void CUnitSettings::TranslateLine(wxString& line, const wxString& mainVersion, int dspBoardIndex)
{
    // Only setting lines (group "." item "=" value) are translated; anything
    // else would gain an invented value here.
    const size_t eq = line.find('=');
    if (eq == wxString::npos)
        return;
    const size_t dot = line.find('.');
    if (dot == wxString::npos || dot > eq)
        return;
    const wxString group = line.substr(0, dot);
    const wxString item = line.substr(dot + 1, eq - dot - 1);
    const wxString value = line.substr(eq + 1);

    // Every rule looks at the line as received; a later rule that applies
    // replaces what an earlier one made.
    wxString result = line;
    for (const auto& rename : kRenames)
    {
        if (item == rename.from)
        {
            result = group + "." + rename.to + "=" + value;
            break;
        }
    }
    if (item == "ListeningMode" && Below(mainVersion, "v1.19"))
        result = group + ".ListeningMode=AudioCodec";
    if (group == "Source10" && item == "VideoFormat" && Below(mainVersion, "v1.37"))
        result = "Source10.VideoFormat=Tuner";
    // The DX730 audio module has no Audyssey: whatever the old firmware held
    // means nothing to it.
    if (dspBoardIndex >= DSP_BOARD_DX730 && group == "Audyssey")
        result = group + "." + item + "=Unknown";
    line = result;
}

void CUnitSettings::ConvertBackSpeaker()
{
    auto extra = [this](const wxString& key) {
        auto it = extras.find(key);
        return it == extras.end() ? wxString() : it->second;
    };
    for (const char* group : kBackSpeakerGroups)
    {
        const wxString g(group);
        const wxString c1 = extra(g + ".Speaker.Back.Config1");
        const wxString c2 = extra(g + ".Speaker.Back.Config2");
        if (c1.empty() || c2.empty())
            continue;
        wxString config, mode;
        if (g == "Audyssey" && (c1 == "Unknown" || c2 == "Unknown"))
        {
            config = "Unknown";
            mode = "Unknown";
        }
        else
        {
            config = c1 == "0" ? wxString("Off") : c2;
            mode = c1 == "1" ? "Mono" : "Stereo";
        }
        values[g + ".Speaker.Back.Config"] = config;
        values[g + ".Speaker.Back.Mode"] = mode;
    }
}

// The reply to a setting is any line containing its key, where the key's dots
// match any character. Catalogue keys hold nothing else an expression reads
// specially; should any other key get here, those characters match literally
// and code points the expression engine refuses (surrogates) match any
// character, so the expression always compiles.
wxString CUnitSettings::ReplyExpression(const wxString& key)
{
    return EscapeRegex(key, true);
}

size_t CUnitSettings::Restore(CComPort& port, const Progress& progress, bool logSettings)
{
    return Write(port, values, progress, logSettings);
}

qwj::Outcome CUnitSettings::Compare(CComPort& port, const wxString& mainVersion, int dspBoardIndex,
                                    std::vector<Mismatch>& differ) const
{
    differ.clear();
    CUnitSettings held;
    if (const qwj::Outcome read = held.Retrieve(port, mainVersion, dspBoardIndex, false); !read)
        return read;
    for (const auto& entry : values)
    {
        const auto it = held.values.find(entry.first);
        const wxString found = it == held.values.end() ? wxString() : it->second;
        if (found != entry.second)
            differ.push_back({entry.first, entry.second, found});
    }
    return qwj::Outcome::Ok();
}

size_t CUnitSettings::RestoreVerified(CComPort& port, const Progress& progress, bool logSettings,
                                      const wxString& mainVersion, int dspBoardIndex)
{
    notKept.clear();
    const size_t confirmed = Restore(port, progress, logSettings);
    wxLogMessage("read back user settings");
    readBack = Compare(port, mainVersion, dspBoardIndex, notKept);
    if (readBack && !notKept.empty())
    {
        // A bit lost on the way in once is put right by writing it again.
        Map again;
        for (const Mismatch& m : notKept)
        {
            wxLogMessage("user setting %s reads back \"%s\", written \"%s\": written again", m.key, m.read, m.written);
            again.emplace(m.key, m.written);
        }
        Write(port, again, nullptr, logSettings);
        readBack = Compare(port, mainVersion, dspBoardIndex, notKept);
    }
    if (!readBack)
        wxLogMessage("user settings not verified: the read back failed: %s", readBack.Reason());
    for (const Mismatch& m : notKept)
        wxLogMessage("user setting not kept by the unit: %s reads back \"%s\", written \"%s\"", m.key, m.read,
                     m.written);
    if (Verified())
        wxLogMessage("user settings read back as written");
    return confirmed;
}

wxString CUnitSettings::NotKeptText() const
{
    if (!readBack)
        return wxString::Format(_("The user settings written back could not be read back to check them: %s."),
                                readBack.Reason());
    if (notKept.empty())
        return wxString();
    wxString list;
    for (const Mismatch& m : notKept)
        list += (list.empty() ? "" : "; ") + wxString::Format(_("%s reads %s where %s was written"), m.key,
                                                              m.read.empty() ? "\"\"" : m.read, m.written);
    if (notKept.size() == 1)
        return wxString::Format(_("The unit does not hold this user setting as it was written back: %s."), list);
    return wxString::Format(_("The unit does not hold these %zu user settings as they were written back: %s."),
                            notKept.size(), list);
}

size_t CUnitSettings::Write(CComPort& port, const Map& settings, const Progress& progress, bool logSettings)
{
    wxLogMessage("restore user settings");
    const size_t count = settings.size();
    size_t done = 0;
    size_t confirmed = 0;
    // A setting whose echo missed its wait (a loaded line or unit) is looked
    // for in every line that follows: a late echo still confirms it.
    struct Unconfirmed
    {
        wxString command;
        std::unique_ptr<wxRegEx> reply;
    };
    std::vector<Unconfirmed> late;
    auto lateEcho = [&late, &confirmed](const wxString& line) {
        for (auto it = late.begin(); it != late.end(); ++it)
            if (it->reply->Matches(line))
            {
                late.erase(it);
                ++confirmed;
                return;
            }
    };
    wxString line;
    for (const auto& setting : settings)
    {
        const wxString& key = setting.first;
        ++done;
        if (progress)
            progress(static_cast<int>(100 * done / count));
        unsigned budget = kReplyMs;
        if (key.StartsWith("Audyssey."))
        {
            port.SendCommand("Audyssey.Upgrade=Yes", true, true);
            budget = kAudysseyReplyMs;
        }
        const wxString command = key + "=" + setting.second;
        if (!port.SendCommand(command, true, true) && port.IsGone())
        {
            wxLogMessage("restore stopped: %s", port.Line().Reason());
            break;
        }
        // An unconfirmed setting is only noted: the next one follows at once.
        if (port.WaitForLine(line, ReplyExpression(key), true, budget, lateEcho))
            ++confirmed;
        else
        {
            auto reply = std::make_unique<wxRegEx>();
            wxLogNull quiet; // an expression that cannot compile is simply never matched
            if (reply->Compile(ReplyExpression(key), wxRE_EXTENDED | wxRE_NOSUB | wxRE_ICASE))
                late.push_back({command, std::move(reply)});
            else if (logSettings)
                wxLogMessage("%s", command);
        }
    }
    // The last late echoes, while the unit keeps answering.
    while (!late.empty() && !port.IsGone() && port.ReadLine(line, kAudysseyReplyMs, kLineStepMs))
        lateEcho(line);
    if (logSettings)
        for (const Unconfirmed& setting : late)
            wxLogMessage("%s", setting.command);
    wxLogMessage("restore user settings complete");
    if (confirmed != count)
        wxLogMessage("%zu of %zu user settings were not confirmed by the unit", count - confirmed, count);
    return confirmed;
}
