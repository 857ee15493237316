// qwj2-flash run as a person or a script runs it: a child process whose
// output the test reads (through pipes, or a pseudo-terminal for the person),
// against a virtual unit in this process on a pseudo-terminal of its own.
// Host and unit share one time scale, as in the engine tests.
#pragma once

#include "UnitChecks.h"
#include "ImageFiles.h"

#include "JsonReader.h"
#include "TempDir.h"

#include "settings/SettingsCatalogue.h"
#include "unit/VirtualUnit.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace flashtest {

constexpr double kScale = 0.25;
// The pause floor keeps the host's pauses above the unit's silence, which
// has a real floor (see kHostPauseFloorMs). The budget floor, at kScale and
// shrinking with the scale down to its least, gives a unit that the machine
// paused for a moment (both processes stopped together) time to answer
// after it goes on.
constexpr unsigned kPauseFloorMs = kHostPauseFloorMs;
constexpr unsigned kBudgetFloorMs = 500;
constexpr unsigned kLeastBudgetFloorMs = 400;

// The value of qwj2-flash's --test-time-scale (its waits scaled as the
// unit's, with the floors above).
inline std::string TestClock(double scale = kScale)
{
    return std::to_string(scale) + "," + std::to_string(kPauseFloorMs) + "," +
           std::to_string(std::max(kLeastBudgetFloorMs, static_cast<unsigned>(kBudgetFloorMs * scale / kScale)));
}
// A run that has not ended by then is stuck: it is killed and fails.
constexpr int kGuardSeconds = 240;

// A virtual unit (state kept in the test's folder) on a pseudo-terminal, at
// the runs' time scale.
inline std::unique_ptr<vu::CVirtualUnit> StartUnit(const TempDir& folder, vu::UnitOptions options = {},
                                                   double scale = kScale)
{
    options.timeScale = scale;
    if (options.stateDir.empty())
        options.stateDir = folder.File("unit");
    auto unit = std::make_unique<vu::CVirtualUnit>(options);
    EXPECT_TRUE(Started(*unit));
    return unit;
}

// An R440 with a KD570 video module (code 2 in the word's top bits) on the
// HX904L board: main controller, DSP, video module and network module, at
// these versions (Main, DSP, Video, Velmo).
inline vu::UnitOptions VideoModuleUnit(const char* main, const char* dsp, const char* video, const char* velmo)
{
    vu::UnitOptions options;
    options.model = "R440";
    options.build = "R440_HX904L_XM";
    options.videoConfig = "20000000";
    options.versions = {
        {"Main.Version", main}, {"DSP.Version", dsp}, {"Video.Version", video}, {"Velmo.Version", velmo}};
    return options;
}

// One run of qwj2-flash. Its data, configuration and state folders are the
// test's; the log goes to log.txt there. Its waits are scaled as the unit's
// (scale, TestClock).
class FlashRun
{
public:
    FlashRun(const TempDir& folder, const std::vector<std::string>& args, bool terminal = false, double scale = kScale)
        : folder(folder)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "QWJ2_FLASH_", 11) != 0)
                env.push_back(*e);
        env.push_back("XDG_DATA_HOME=" + folder.File("data"));
        env.push_back("XDG_CONFIG_HOME=" + folder.File("config"));
        env.push_back("XDG_STATE_HOME=" + folder.File("state"));
        std::vector<std::string> argv{QWJ_FLASH};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("--log");
        argv.push_back(folder.File("log.txt"));
        argv.push_back("--test-time-scale");
        argv.push_back(TestClock(scale));

        std::vector<char*> argp, envp;
        for (std::string& s : argv)
            argp.push_back(&s[0]);
        argp.push_back(nullptr);
        for (std::string& s : env)
            envp.push_back(&s[0]);
        envp.push_back(nullptr);

        if (terminal)
        {
            // A person at a terminal: one pseudo-terminal for input and both
            // outputs, the program in the foreground (Ctrl+C reaches it).
            winsize size{};
            size.ws_col = 120;
            size.ws_row = 40;
            pid = forkpty(&terminalFd, nullptr, nullptr, &size);
            if (pid == 0)
            {
                execve(argp[0], argp.data(), envp.data());
                _exit(127);
            }
            fcntl(terminalFd, F_SETFL, O_NONBLOCK);
            return;
        }
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            const int none = open("/dev/null", O_RDONLY);
            dup2(none, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
    }

    ~FlashRun()
    {
        if (pid > 0 && !ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {outFd, errFd, terminalFd})
            if (fd >= 0)
                close(fd);
    }

    // Waits for the end (reading all output); the exit status, or 128 + the
    // signal that ended it.
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
        while (!ended)
        {
            Pump(50);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                ended = true;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            else if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "qwj2-flash did not end; output so far:\n" << out << err;
                kill(pid, SIGKILL);
            }
        }
        // What was written just before the end.
        while (Pump(0))
        {}
        return exitStatus;
    }

    // Terminal runs: waits until the output holds text after position from
    // (within the guard); where it ends, or npos.
    size_t WaitFor(const std::string& text, size_t from = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
        for (;;)
        {
            const size_t found = out.find(text, from);
            if (found != std::string::npos)
                return found + text.size();
            if (std::chrono::steady_clock::now() > deadline || (!Pump(50) && Exited()))
            {
                ADD_FAILURE() << "no \"" << text << "\" in the output:\n" << out;
                return std::string::npos;
            }
        }
    }

    // Reads the output while it looks at condition about every millisecond,
    // until it holds (true), or the run ends or the guard runs out first
    // (false, the condition looked at once more).
    template <class Condition>
    bool WaitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
        for (;;)
        {
            if (condition())
                return true;
            if (Exited())
                return condition();
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "what the run waited for never came; output so far:\n" << out << err;
                return false;
            }
            Pump(1);
        }
    }

    // Types on the terminal.
    void Type(const std::string& text) { (void)!write(terminalFd, text.data(), text.size()); }

    std::string Log() const { return folder.Read("log.txt"); }

    std::string out; // standard output (or everything a terminal showed)
    std::string err;
    pid_t pid = -1;

private:
    bool Exited()
    {
        int status = 0;
        if (!ended && waitpid(pid, &status, WNOHANG) == pid)
        {
            ended = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return ended;
    }

    // Reads what is waiting (up to ms for the first byte); whether any came.
    bool Pump(int ms)
    {
        std::vector<pollfd> fds;
        for (int fd : {outFd, errFd, terminalFd})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        if (fds.empty() || poll(fds.data(), fds.size(), ms) <= 0)
            return false;
        bool any = false;
        for (const pollfd& p : fds)
        {
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n > 0)
            {
                (p.fd == errFd ? err : out).append(buffer, static_cast<size_t>(n));
                any = true;
            }
        }
        return any;
    }

    const TempDir& folder;
    int outFd = -1;
    int errFd = -1;
    int terminalFd = -1;
    bool ended = false;
    int exitStatus = -1;
};

// The catalogue's keys as the unit holds them.
inline std::map<std::string, std::string> CatalogueSettings(const vu::CVirtualUnit& unit)
{
    const std::map<std::string, std::string> all = unit.Settings();
    std::map<std::string, std::string> kept;
    size_t count = 0;
    const SettingDefault* catalogue = GetSettingsCatalogue(&count);
    for (size_t i = 0; i < count; ++i)
    {
        auto it = all.find(catalogue[i].key);
        kept[catalogue[i].key] = it == all.end() ? "(missing)" : it->second;
    }
    return kept;
}

// An Intel HEX record line with its line end.
inline std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data)
{
    return ::HexRecord(type, address, data) + "\n";
}

// S2 record lines of at most 32 bytes each for the data at address.
inline std::string S2Record(uint32_t address, const std::vector<uint8_t>& all)
{
    std::string text;
    for (size_t at = 0; at < all.size(); at += 32)
    {
        const size_t n = std::min<size_t>(32, all.size() - at);
        text += ::S2Record(address + uint32_t(at), std::vector<uint8_t>(all.begin() + at, all.begin() + at + n)) + "\n";
    }
    return text;
}

// The end records of whole files, with their line ends.
inline std::string HexEnd()
{
    return ::HexEnd() + "\n";
}

inline std::string SRecordEnd()
{
    return ::SRecordEnd() + "\n";
}

// The events of one kind in a --json run's output, in order.
inline std::vector<JsonValue> Events(const std::string& output, const std::string& kind)
{
    bool ok = false;
    std::vector<JsonValue> events;
    for (const JsonValue& v : JsonLines(output, &ok))
        if (v["event"].text == kind)
            events.push_back(v);
    EXPECT_TRUE(ok) << "not one JSON object per line:\n" << output;
    return events;
}

} // namespace flashtest
