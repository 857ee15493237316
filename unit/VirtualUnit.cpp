/*
 * Implements the simulated receiver: mode and ID-code helpers, the factory identity and versions,
 * the unit's own thread, and the public CVirtualUnit calls that start, stop, cut and restore its
 * power and read its state. Identity, memory, settings, faults and counters live in Impl and are
 * guarded by its mutex. A module session works on a copy of memory that is written back only when
 * the session ends. Start must come first. PowerCut and PowerOn join and restart the thread on the
 * same line. Stop joins it and saves the state folder, which is also written after every session
 * and when the main flash starts being rewritten.
 */
#include "unit/VirtualUnit.h"

#include "unit/McuSession.h"
#include "unit/UnitCore.h"

#include "link/ByteOrder.h"
#include "link/Hex.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace vu {

// VersionText in main.cpp walks this array, so its order is the order --version lists the versions
// in.
const char* const kVersionKeys[7] = {"Main.Version",      "DSP.Version",   "Video.Version", "Video.Version.MCU",
                                     "Video.Version.VXP", "Velmo.Version", "UART.Version"};

namespace {

// A unit as it leaves the factory: an R430 with the HX21 video board and an
// XM tuner, main firmware new enough for "Main.Upgrade=Boot", every module a
// little older than the images the loader carries.
UnitIdentity DefaultIdentity()
{
    // The ID code, mode and powerOn keep UnitIdentity's defaults: kDefaultIdCode, Normal and
    // false.
    UnitIdentity id;
    id.model = "R430";
    id.build = "R430_HX21_XM";
    id.videoConfig = "00000000";
    id.serial = "QWJ2004711";
    return id;
}

} // namespace

std::map<std::string, std::string> DefaultVersions()
{
    // Only four of the seven kVersionKeys are given, so a fresh unit does not report the three
    // Video versions.
    return {{"Main.Version", "v2.10"},
            {"DSP.Version", "v1.03"},
            {"Velmo.Version", "v3.6.1"},
            {"UART.Version", "UART v1.04"}};
}

const char* ModeName(UnitMode mode)
{
    // The default branch turns Normal, and any value outside the enum, into "normal". ParseMode
    // relies on the three names being distinct.
    switch (mode)
    {
    case UnitMode::Recovery:
        return "recovery";
    case UnitMode::BootLoader:
        return "boot-loader";
    default:
        return "normal";
    }
}

bool ParseMode(const std::string& text, UnitMode& mode)
{
    // The match is exact and case-sensitive. On a miss, mode is left as it was.
    for (UnitMode m : {UnitMode::Normal, UnitMode::Recovery, UnitMode::BootLoader})
        if (text == ModeName(m))
        {
            mode = m;
            return true;
        }
    return false;
}

bool ParseIdCode(const std::string& text, IdCode& code)
{
    return qwj::ParseHexBytes(text, code.data(), code.size());
}

std::string FormatIdCode(const IdCode& code)
{
    std::string text;
    char hex[3];
    for (uint8_t b : code)
    {
        // hex has room for two digits and the terminator. Each byte gives two upper-case digits,
        // so kDefaultIdCode formats to fourteen F's.
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

// --- the unit's thread ---

void CVirtualUnit::Impl::Run()
{
    // A replay takes over the whole thread and runs once. A time scale of 0 or below falls back to
    // 1.0, as the line's own options do.
    if (replay)
    {
        replay->Run(*line, options.timeScale > 0 ? options.timeScale : 1.0, options.onReplay);
        return;
    }
    while (!line->StopRequested())
    {
        // The mode is read again on every pass, so a mode set during one pass picks the loop on
        // the next. The while ends only after RequestStop from Stop or PowerCut, so each pass has
        // to return for that to be seen.
        if (Mode() == UnitMode::BootLoader)
            RunBootLoader();
        else
            RunFirmware();
    }
}

UnitFaults CVirtualUnit::Impl::Faults() const
{
    std::lock_guard<std::mutex> guard(lock);
    // Once faults override whole-run faults of the same name. The merged copy is taken under the
    // lock, so a session works from one consistent set.
    UnitFaults all = faults;
    for (const auto& f : onceFaults.items)
        all.items[f.first] = f.second;
    return all;
}

void CVirtualUnit::Impl::EndAttempt()
{
    std::lock_guard<std::mutex> guard(lock);
    // A settings flip waits for the settings, which come before and after
    // the attempts: it is dropped when it has struck.
    for (auto it = onceFaults.items.begin(); it != onceFaults.items.end();)
        it = IsSettingsFlip(it->first) ? std::next(it) : onceFaults.items.erase(it);
}

void CVirtualUnit::Impl::Struck(const std::string& fault)
{
    std::lock_guard<std::mutex> guard(lock);
    // Only the once list is touched; a whole-run fault of the same name stays in force.
    onceFaults.items.erase(fault);
}

bool CVirtualUnit::Impl::IsSettingsFlip(const std::string& fault)
{
    // rfind at position 0 is a prefix test: "settings-flip-in" passes, "settings-flip" does not.
    return fault.rfind("settings-flip-", 0) == 0;
}

UnitMode CVirtualUnit::Impl::Mode() const
{
    std::lock_guard<std::mutex> guard(lock);
    return identity.mode;
}

void CVirtualUnit::Impl::SetMode(UnitMode mode)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        identity.mode = mode;
    }
    // Noted after the guard's scope, so the line is never called with the lock held.
    line->Note(std::string("mode ") + ModeName(mode));
}

void CVirtualUnit::Impl::RunSession(CModuleSession& session)
{
    // Snapshotted once, so the whole session sees the same faults even if SetFaults runs
    // meanwhile.
    const UnitFaults now = Faults();
    // One line end only: the other byte of a CR LF would reach the host
    // ahead of the loader's first raw reply.
    if (session.Announces(now))
        Reply({session.Announcement()}, now, "\r");
    UnitMemory work;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The session runs unlocked on this copy, so Memory() and the other getters are not held
        // up. They see the memory from before the session until the copy is moved back.
        work = memory;
        ++counters.sessionsRun;
    }
    if (auto* mcu = dynamic_cast<CMcuSession*>(&session))
        mcu->onRewrite = [this] { MainFlashRewritten(); };
    session.Run(*line, work, now);
    {
        std::lock_guard<std::mutex> guard(lock);
        memory = std::move(work);
    }
    if (session.Overran())
        Count([](UnitCounters& c) { ++c.windowOverruns; });
    // This comes after the write-back because MainProgrammed reads memory.flash.
    if (auto* mcu = dynamic_cast<CMcuSession*>(&session))
        MainProgrammed(*mcu);
    // Once faults are dropped only after the session has used them, and before the state is saved.
    EndAttempt();
    if (!options.stateDir.empty())
    {
        std::lock_guard<std::mutex> guard(lock);
        std::string error = SaveStateLocked();
        if (!error.empty())
            line->Note("state not saved: " + error);
    }
}

void CVirtualUnit::Impl::MainFlashRewritten()
{
    // The saved state records the mode as BootLoader, so a power cut during the rewrite brings the
    // unit back in its boot loader through PowerOn's LoadFresh. The live mode is restored straight
    // after.
    std::lock_guard<std::mutex> guard(lock);
    if (options.stateDir.empty())
        return;
    const UnitMode running = identity.mode;
    identity.mode = UnitMode::BootLoader;
    const std::string error = SaveStateLocked();
    identity.mode = running;
    if (!error.empty())
        line->Note("state not saved: " + error);
}

std::string CVirtualUnit::Impl::LoadFresh()
{
    // This runs without the lock. Start calls it before the thread exists and PowerOn after
    // PowerCut has joined it. Defaults come first, then the state folder overlays them; the result
    // is error text, empty on success.
    identity = DefaultIdentity();
    memory = UnitMemory();
    memory.versions = DefaultVersions();
    settings.Reset();
    flashOnDisk.clear();
    audysseyUnlocked = false;
    return options.stateDir.empty() ? std::string() : LoadState();
}

void CVirtualUnit::Impl::MainProgrammed(const CMcuSession& session)
{
    std::lock_guard<std::mutex> guard(lock);
    // Blocks are counted for every outcome, including a cut or an unfinished session.
    counters.mainBlocks += session.BlocksStored();
    if (session.GetOutcome() == CMcuSession::Outcome::PowerCut)
    {
        // It comes back in its boot loader, and the cut does not strike twice.
        identity.mode = UnitMode::BootLoader;
        // It is erased from both lists, so a unit that comes back on does not strike again.
        faults.items.erase("mcu-power-cut");
        onceFaults.items.erase("mcu-power-cut");
        return;
    }
    if (session.GetOutcome() != CMcuSession::Outcome::Completed)
        return;
    ++counters.programmingsCompleted;
    identity.mode = UnitMode::Normal;
    // New main firmware starts with factory settings.
    settings.Reset();
    audysseyUnlocked = false;
    const auto& flash = memory.flash[kMainFlash];
    std::string name;
    // An image named "mcu_R430_HX21_XM.bin" (20 characters) gives substr(4, 12) = "R430_HX21_XM"
    // and the model "R430". The size test needs at least one character between "mcu_" and ".bin".
    // A build without '_' becomes the model whole.
    if (ParseStandInHeader(flash.data(), flash.size(), &name, nullptr) && name.rfind("mcu_", 0) == 0 &&
        name.size() > 8 && name.compare(name.size() - 4, 4, ".bin") == 0)
    {
        // Each build has its own image: the image says which unit it makes.
        identity.build = name.substr(4, name.size() - 8);
        identity.model = identity.build.substr(0, identity.build.find('_'));
    }
    // The hardware configuration word sits 40 bytes below the image's end.
    const uint32_t word = qwj::GetBE32(flash.data() + flash.size() - 40);
    if (word != 0xFFFFFFFF)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", word);
        identity.videoConfig = text;
    }
}

// --- the interface ---

CVirtualUnit::CVirtualUnit(UnitOptions options) : impl(std::make_unique<Impl>(std::move(options))) {}

CVirtualUnit::~CVirtualUnit()
{
    // A caller that wants to know whether the state was saved calls Stop.
    static_cast<void>(Stop());
}

namespace {

// The unit's texts are UTF-8; an empty one means it went well.
qwj::Outcome Failed(const std::string& error)
{
    // An empty text maps to Ok, so SaveState's and LoadFresh's results can be passed straight in.
    return error.empty() ? qwj::Outcome::Ok() : qwj::Outcome::Failed(wxString::FromUTF8(error));
}

} // namespace

qwj::Outcome CVirtualUnit::Start()
{
    Impl& u = *impl;
    if (u.started)
        return Failed("the virtual unit is running already");
    const UnitOptions& o = u.options;
    // Cleared before loading, so a unit started again after a power cut is not left marked off.
    u.off = false;
    // The state folder is loaded first, so every option given below overrides what it remembers.
    if (const std::string error = u.LoadFresh(); !error.empty())
        return Failed(error);
    if (!o.model.empty())
    {
        u.identity.model = o.model;
        // --model R500 without --build gives "R500_HX21_XM"; an explicit build then overrides that
        // at the next step.
        if (o.build.empty())
            u.identity.build = o.model + "_HX21_XM";
    }
    if (!o.build.empty())
        u.identity.build = o.build;
    if (!o.videoConfig.empty())
        u.identity.videoConfig = o.videoConfig;
    if (!o.serial.empty())
        u.identity.serial = o.serial;
    if (o.mode)
        u.identity.mode = *o.mode;
    if (o.idCode)
        u.identity.idCode = *o.idCode;
    for (const auto& v : o.versions)
        u.memory.versions[v.first] = v.second;
    if (!o.settingsFile.empty())
    {
        if (qwj::Outcome loaded = LoadSettingsFile(o.settingsFile, u.settings); !loaded)
            return loaded;
    }
    u.faults = o.faults;
    u.onceFaults = o.onceFaults;
    u.counters = UnitCounters();
    u.replay.reset();
    if (!o.replayFile.empty())
    {
        u.replay = std::make_unique<CReplay>();
        if (qwj::Outcome loaded = u.replay->Load(o.replayFile); !loaded)
            return loaded;
    }

    LineOptions lineOptions;
    lineOptions.pacing = o.pacing;
    lineOptions.timeScale = o.timeScale > 0 ? o.timeScale : 1.0;
    lineOptions.traceFile = o.traceFile;
    lineOptions.device = o.device;
    u.line = std::make_unique<CUnitLine>(lineOptions);
    // A replay sets the speeds its trace records.
    const bool bootLoader = u.identity.mode == UnitMode::BootLoader && !u.replay;
    if (qwj::Outcome opened = u.line->Open(bootLoader ? 9600 : 115200); !opened)
    {
        u.line.reset();
        return opened;
    }
    if (!o.linkPath.empty())
    {
        // Replace a link left by an earlier run, never anything else.
        struct stat st;
        // lstat does not follow links, so only an existing symlink is removed. A regular file at
        // the path makes symlink fail below.
        if (lstat(o.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(o.linkPath.c_str());
        if (symlink(u.line->HostPath().c_str(), o.linkPath.c_str()) != 0)
        {
            const std::string error = "cannot make the link " + o.linkPath + ": " + std::strerror(errno);
            u.line.reset();
            return Failed(error);
        }
    }
    // started is set before the thread exists. The lambda holds Impl by reference, which lives as
    // long as impl; the destructor's Stop joins the thread before that ends.
    u.started = true;
    u.worker = std::thread([&u] { u.Run(); });
    return qwj::Outcome::Ok();
}

qwj::Outcome CVirtualUnit::Stop()
{
    Impl& u = *impl;
    // This makes a second Stop, including the destructor's, return Ok without saving again.
    if (!u.started)
        return qwj::Outcome::Ok();
    u.line->RequestStop();
    // After a PowerCut the thread is already joined, so joinable is false here.
    if (u.worker.joinable())
        u.worker.join();
    u.started = false;
    if (!u.options.linkPath.empty())
        unlink(u.options.linkPath.c_str());
    return Failed(SaveState());
}

qwj::Outcome CVirtualUnit::PowerCut()
{
    Impl& u = *impl;
    if (!u.started || u.replay)
        return Failed("only a running unit that simulates can lose its power");
    {
        std::lock_guard<std::mutex> guard(u.lock);
        // off is checked and set under the lock, so two cuts cannot both go ahead.
        if (u.off)
            return Failed("the unit's power is off already");
        u.off = true;
    }
    // The line stops at once: not another byte goes out.
    u.line->RequestStop();
    u.line->Note("power cut");
    if (u.worker.joinable())
        u.worker.join();
    return qwj::Outcome::Ok();
}

qwj::Outcome CVirtualUnit::PowerOn()
{
    Impl& u = *impl;
    // This requires a Start and a cut. Whole-run faults set before the cut stay, since LoadFresh
    // leaves them alone.
    if (!u.started || !u.off)
        return Failed("the unit's power is not off");
    // What the unit starts with is what its state folder kept; the options
    // it was first started with are not given again.
    if (const std::string error = u.LoadFresh(); !error.empty())
        return Failed(error);
    {
        std::lock_guard<std::mutex> guard(u.lock);
        u.onceFaults.items.clear();
        u.off = false;
    }
    u.line->Note("power on");
    // The baud follows the mode just loaded, such as BootLoader after a cut during a main rewrite.
    u.line->Restart(u.identity.mode == UnitMode::BootLoader ? 9600 : 115200);
    u.worker = std::thread([&u] { u.Run(); });
    return qwj::Outcome::Ok();
}

std::string CVirtualUnit::SlavePath() const
{
    return impl->line ? impl->line->HostPath() : std::string();
}

UnitIdentity CVirtualUnit::Identity() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->identity;
}

unsigned CVirtualUnit::UnitBaud() const
{
    return impl->line ? impl->line->GetUnitBaud() : 0;
}

std::map<std::string, std::string> CVirtualUnit::Settings() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->settings.All();
}

std::string CVirtualUnit::Setting(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    std::string value;
    impl->settings.Find(key, nullptr, &value);
    return value;
}

void CVirtualUnit::SetSetting(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(impl->lock);
    std::string stored = key;
    // Find may give the key's stored spelling in stored. If it finds nothing, stored keeps the key
    // as given and Set adds it.
    impl->settings.Find(key, &stored, nullptr);
    impl->settings.Set(stored, value);
}

UnitMemory CVirtualUnit::Memory() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->memory;
}

UnitCounters CVirtualUnit::Counters() const
{
    UnitCounters c;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        c = impl->counters;
    }
    // Byte counts come from the line, outside Impl's lock, and are empty before Start.
    if (impl->line)
    {
        c.bytesReceived = impl->line->BytesReceived();
        c.bytesSent = impl->line->BytesSent();
        c.garbledBytes = impl->line->BytesGarbled();
    }
    return c;
}

std::vector<std::string> CVirtualUnit::ReceivedLines() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return std::vector<std::string>(impl->received.begin(), impl->received.end());
}

void CVirtualUnit::SetFaults(const UnitFaults& faults, const UnitFaults& onceFaults)
{
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->faults = faults;
    impl->onceFaults = onceFaults;
}

ReplayStatus CVirtualUnit::Replay() const
{
    return impl->replay ? impl->replay->Status() : ReplayStatus();
}

std::string CVirtualUnit::SaveState()
{
    // With no state folder, this returns success at once, without taking the lock.
    if (impl->options.stateDir.empty())
        return std::string();
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->SaveStateLocked();
}

} // namespace vu
