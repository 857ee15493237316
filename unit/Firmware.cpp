// Normal operation and the recovery firmware: the text protocol at 115,200
// baud. Lines end with CR or LF; "key?" is a query, "key=value" a setting.
#include "link/BuildInfo.h"
#include "unit/McuSession.h"
#include "unit/UnitCore.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

// Longer lines are noise, not commands.
constexpr size_t kMaxLine = 512;
// The unit keeps this many received lines for the tests to look at.
constexpr size_t kKeptLines = 4096;
// After its last byte, a loader block is taken as whole once the host has
// paused this long (it waits for the announcement before sending more).
constexpr unsigned kLoaderGapMs = 30;
// No loader is anywhere near this long.
constexpr size_t kMaxLoader = 64 * 1024;

bool Same(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The setting a settings-flip fault aims at: the n-th (from 1; 1 without a
// number) in the unit's order. Empty when there is none.
std::string FlipTarget(const CUserSettings& settings, long n)
{
    const size_t index = n > 0 ? static_cast<size_t>(n - 1) : 0;
    return index < settings.InOrder().size() ? settings.InOrder()[index].first : std::string();
}

// One bit of a value changed, as a line or a memory cell may: the lowest bit
// of its last character ("-35" becomes "-34").
std::string Flipped(std::string value)
{
    if (!value.empty())
        value.back() = static_cast<char>(value.back() ^ 1);
    return value;
}

std::string MainVersion(const UnitMemory& memory)
{
    auto it = memory.versions.find("Main.Version");
    return it == memory.versions.end() ? std::string() : it->second;
}

// Whether the main firmware the unit holds lists the back speakers as the
// pair Config1/Config2.
bool LegacyBackSpeaker(const UnitMemory& memory)
{
    return IsLegacyBackSpeakerFirmware(MainVersion(memory));
}

// Main firmware takes the main controller's own second-stage loader through
// "Main.Upgrade=Boot" from "v1.19" on, compared as plain text (an empty
// version comes before every other); older firmware must be restarted into
// the boot loader instead. Module loaders it takes either way.
bool TakesMainLoader(const std::string& mainVersion)
{
    return !(mainVersion < "v1.19");
}

} // namespace

void CVirtualUnit::Impl::RunFirmware()
{
    line->SetUnitBaud(115200);
    std::string text;
    bool overlong = false;
    uint8_t buffer[256];
    while (!line->StopRequested())
    {
        const UnitMode mode = Mode();
        if (mode == UnitMode::BootLoader)
            return;
        size_t n = line->ReadSome(buffer, sizeof buffer, 100);
        for (size_t i = 0; i < n; ++i)
        {
            const uint8_t c = buffer[i];
            if (c != '\r' && c != '\n')
            {
                if (text.size() < kMaxLine)
                    text += static_cast<char>(c);
                else
                    overlong = true;
                continue;
            }
            if (text.empty())
                continue;
            std::string command;
            command.swap(text);
            if (overlong)
            {
                overlong = false;
                continue;
            }
            After after = Command(command);
            if (after == After::BootLoader)
            {
                line->Discard();
                SetMode(UnitMode::BootLoader);
                return;
            }
            if (after == After::LoaderFollows)
            {
                line->Unread(buffer + i + 1, n - i - 1);
                RunModuleLoader();
                break;
            }
        }
    }
}

CVirtualUnit::Impl::After CVirtualUnit::Impl::Command(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ++counters.linesReceived;
        received.push_back(text);
        if (received.size() > kKeptLines)
            received.pop_front();
    }
    const UnitFaults faults = Faults();
    if (faults.Has("silent"))
        return After::Nothing;
    size_t equals = text.find('=');
    if (equals != std::string::npos)
        return Setting(text.substr(0, equals), text.substr(equals + 1), faults);
    if (text.size() > 1 && text.back() == '?')
        return Query(text.substr(0, text.size() - 1), faults);
    return After::Nothing;
}

CVirtualUnit::Impl::After CVirtualUnit::Impl::Query(const std::string& key, const UnitFaults& faults)
{
    std::vector<std::string> lines;
    bool group = false;
    bool flippedOut = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A unit just switched on misses the first questions put to it.
        if (faults.Has("deaf") && counters.queriesIgnored < static_cast<unsigned long>(faults.Get("deaf")))
        {
            ++counters.queriesIgnored;
            return After::Nothing;
        }
        const bool normal = identity.mode == UnitMode::Normal;
        auto answer = [&](const char* name, const std::string& value) {
            if (Same(key, name) && !value.empty())
                lines.push_back(std::string(name) + "=" + value);
        };
        // The recovery firmware knows who it is, and nothing more.
        answer("Main.Model", normal ? identity.model : "Recover");
        answer("Video.Config", identity.videoConfig);
        answer("Main.Build", identity.build);
        answer("Main.Serial", identity.serial);
        if (normal && lines.empty())
        {
            for (const char* name : kVersionKeys)
            {
                auto it = memory.versions.find(name);
                answer(name, it == memory.versions.end() ? std::string() : it->second);
            }
            answer("Main.Power", identity.powerOn ? "On" : "Off");
            const std::string tuner = identity.build.substr(identity.build.rfind('_') + 1);
            if (tuner == "XM" || tuner == "DAB")
                answer("Tuner.DigitalMode", tuner);
            std::string storedKey, value;
            if (lines.empty() && settings.Find(key, &storedKey, &value))
                lines.push_back(storedKey + "=" + value);
            if (lines.empty() && key.find('.') == std::string::npos && settings.IsGroup(key))
            {
                lines = settings.GroupLines(key, LegacyBackSpeaker(memory));
                group = true;
                if (faults.Has("settings-flip-out"))
                {
                    const std::string target = FlipTarget(settings, faults.Get("settings-flip-out")) + "=";
                    for (std::string& text : lines)
                        if (text.size() > target.size() && Same(text.substr(0, target.size()), target))
                        {
                            text = Flipped(text);
                            flippedOut = true;
                        }
                }
            }
        }
        if (!lines.empty())
            ++(group ? counters.groupQueries : counters.queries);
    }
    if (flippedOut)
        Struck("settings-flip-out");
    Reply(lines, faults);
    return After::Nothing;
}

CVirtualUnit::Impl::After CVirtualUnit::Impl::Setting(const std::string& key, const std::string& value,
                                                      const UnitFaults& faults)
{
    const UnitMode mode = Mode();
    if (Same(key, "Main.Upgrade"))
    {
        if (mode == UnitMode::Normal && Same(value, "Boot"))
        {
            if (faults.Has("no-upgrade-ok"))
            {
                EndAttempt();
                return After::Nothing;
            }
            // Counted before the host can hear it: whoever waits for the
            // unit to leave its loader must know that it took one up.
            Count([](UnitCounters& c) { ++c.loadersEntered; });
            Reply({"Main.Upgrade=OK"}, faults);
            if (faults.Has("hang-up"))
                line->HangUpAfter(static_cast<unsigned long>(std::max(1L, faults.Get("hang-up"))));
            return After::LoaderFollows;
        }
        // Naming a model restarts the main controller into its boot loader.
        return CBuildInfo::FindModel(value) >= 0 ? After::BootLoader : After::Nothing;
    }
    if (mode != UnitMode::Normal)
        return After::Nothing;

    std::string echo;
    unsigned long applied = 0;
    std::string flippedIn;
    {
        std::lock_guard<std::mutex> guard(lock);
        std::string storedKey;
        if (Same(key, "Main.Power") && (Same(value, "On") || Same(value, "Off")))
        {
            identity.powerOn = Same(value, "On");
            echo = std::string("Main.Power=") + (identity.powerOn ? "On" : "Off");
        }
        else if (Same(key, "Audyssey.Upgrade") && Same(value, "Yes"))
        {
            // Room calibration values are taken only right after this.
            audysseyUnlocked = true;
            ++counters.audysseyUnlocks;
            echo = "Audyssey.Upgrade=Yes";
        }
        else if (settings.Find(key, &storedKey, nullptr))
        {
            const bool audyssey = Same(storedKey.substr(0, storedKey.find('.')), "Audyssey");
            if (audyssey && !audysseyUnlocked)
                return After::Nothing;
            if (audyssey)
                audysseyUnlocked = false;
            // A bit flipped on the way in is stored and echoed as the unit
            // took it; one flipped in the unit's memory is stored only.
            std::string stored = value;
            echo = storedKey + "=" + value;
            for (const char* fault : {"settings-flip-in", "settings-flip-stored"})
                if (faults.Has(fault) && Same(storedKey, FlipTarget(settings, faults.Get(fault))))
                {
                    stored = Flipped(value);
                    if (fault == std::string("settings-flip-in"))
                        echo = storedKey + "=" + stored;
                    flippedIn = fault;
                }
            settings.Set(storedKey, stored);
            applied = ++counters.settingsApplied;
        }
        else
        {
            if (!LegacyBackSpeaker(memory) || !settings.SetLegacyBackSpeaker(key, value, &echo))
                return After::Nothing;
            applied = ++counters.settingsApplied;
        }
    }
    if (!flippedIn.empty())
        Struck(flippedIn);
    // A loaded line or unit: every n-th setting's echo comes 100 ms late,
    // after the host has given up waiting for it and sent the next one.
    if (const long every = faults.Get("late-echo");
        every > 0 && applied > 0 && applied % static_cast<unsigned long>(every) == 0)
        line->Wait(100);
    Reply({echo}, faults);
    return After::Nothing;
}

void CVirtualUnit::Impl::Reply(const std::vector<std::string>& lines, const UnitFaults& faults, const char* end)
{
    if (lines.empty())
        return;
    if (faults.Has("stray-bytes"))
    {
        // Noise on the line before the answer, ending as a line of its own.
        static const uint8_t kNoise[] = {0xFE, 0x00, 0x7F, 0x1B, 'x', 0x80};
        long count = faults.Get("stray-bytes");
        std::string noise;
        for (long i = 0; i < (count > 0 ? count : 4); ++i)
            noise += static_cast<char>(kNoise[i % sizeof kNoise]);
        noise += "\r\n";
        line->Write(noise.data(), noise.size());
    }
    std::string all;
    for (const auto& text : lines)
        all += text + end;
    line->Write(all.data(), all.size());
}

void CVirtualUnit::Impl::RunModuleLoader()
{
    struct Left
    {
        Impl& unit;
        ~Left()
        {
            unit.Count([](UnitCounters& c) { ++c.loadersLeft; });
        }
    } left{*this};
    std::vector<uint8_t> block;
    uint8_t buffer[4096];
    size_t n = line->ReadSome(buffer, sizeof buffer, line->SilenceMs());
    if (n == 0)
        return;
    Count([](UnitCounters& c) { ++c.loadersReceived; });
    std::unique_ptr<CModuleSession> session;
    for (;;)
    {
        block.insert(block.end(), buffer, buffer + n);
        if (block.size() > kMaxLoader)
        {
            line->IgnoreUntilSilence();
            return;
        }
        n = line->ReadSome(buffer, sizeof buffer, kLoaderGapMs);
        if (n > 0)
            continue;
        session = MakeModuleSession(block);
        if (session)
            break;
        // Not a loader the unit knows, or not all of one yet.
        n = line->ReadSome(buffer, sizeof buffer, line->SilenceMs());
        if (n == 0)
        {
            line->Note("unknown loader of " + std::to_string(block.size()) + " bytes: ignored");
            return;
        }
    }
    if (dynamic_cast<CMcuSession*>(session.get()))
    {
        std::string version;
        {
            std::lock_guard<std::mutex> guard(lock);
            version = MainVersion(memory);
        }
        if (!TakesMainLoader(version))
        {
            // Nothing runs and nothing is said: the host waits in vain for
            // the loader's announcement.
            line->Note("main firmware \"" + version +
                       "\" is older than v1.19: the main controller's loader is not run");
            EndAttempt();
            line->IgnoreUntilSilence();
            return;
        }
    }
    RunSession(*session);
    // Whatever speed the loader left the line at, the firmware runs at its own.
    line->SetUnitBaud(115200);
}

} // namespace vu
