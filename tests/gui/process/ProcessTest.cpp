// The program itself, run in a child process as a user would run it: how a
// run ends on a signal, names outside ASCII under the C locale, and the exit
// statuses the README lists. Windows need a display (scripts/test.sh runs
// every test under Xvfb).
#include "PortFlags.h"
#include "TempDir.h"

#include "unit/Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One S2 record, a byte for the main controller's image, and the
// termination.
const char kMainImage[] = "S2050E000011DB\nS9030000FC\n";

// qwj2-loader in folder (where its log.txt goes), with these arguments and
// environment changes ("NAME=value" sets, "NAME" removes).
class LoaderRun
{
public:
    LoaderRun(const std::string& folder, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
        : folder(folder)
    {
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e; ++e)
        {
            bool changed = false;
            for (const std::string& change : env)
                changed = changed || nameOf(change) == nameOf(*e);
            if (!changed)
                envStrings.push_back(*e);
        }
        for (const std::string& change : env)
            if (change.find('=') != std::string::npos)
                envStrings.push_back(change);
        strings = {QWJ_LOADER};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        for (std::string& s : envStrings)
            envp.push_back(&s[0]);
        envp.push_back(nullptr);

        pid = fork();
        if (pid == 0)
        {
            if (chdir(folder.c_str()) == 0)
                execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~LoaderRun()
    {
        if (pid > 0 && !waited)
        {
            kill(pid, SIGKILL);
            Wait();
        }
    }

    // The exit status, or 128 + the signal that ended it otherwise.
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Log() const
    {
        std::ifstream in(folder + "/log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits (within a generous guard) until the log holds text.
    bool LogHas(const std::string& text) const
    {
        for (int i = 0; i < 600; ++i)
        {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string LastLine() const
    {
        std::string log = Log();
        while (!log.empty() && log.back() == '\n')
            log.pop_back();
        return log.substr(log.rfind('\n') + 1);
    }

    pid_t pid = -1;

private:
    std::string folder;
    std::vector<std::string> strings, envStrings;
    bool waited = false;
};

// A signal while the detection holds the port (the boot-loader search of a
// run programming the main controller from a file): the port is released,
// the log's last line says how the run ended, the status says it too. One
// run uses names with "ü" under the C locale: they are opened as named.
TEST(Process, ASignalEndsTheRunWithALastLineAndThePortFree)
{
    struct Case
    {
        int signal;
        int status;
        const char* name;
        bool cLocale;
    };
    const Case cases[] = {
        {SIGINT, 130, "SIGINT", false},
        {SIGTERM, 143, "SIGTERM", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CPty unitSide;
        ASSERT_TRUE(unitSide.IsOk());
        const std::string port = c.cLocale ? dir.File("p\xC3\xB6rt\xC3\xBC") : unitSide.GetSlavePath();
        if (c.cLocale)
        {
            ASSERT_EQ(symlink(unitSide.GetSlavePath().c_str(), port.c_str()), 0);
        }
        const std::string image = dir.Write(c.cLocale ? "m\xC3\xBC.s19" : "main.s19", kMainImage);
        LoaderRun run(dir.path.string(), {"-mcu", image, "-com", port},
                      c.cLocale ? std::vector<std::string>{"LC_ALL=C", "LANG"} : std::vector<std::string>{});

        char probe = 0;
        ASSERT_EQ(unitSide.Read(&probe, 1, 30000), 1u) << "no probe came; log:\n" << run.Log();
        EXPECT_EQ(ExclusiveFlag(unitSide.GetSlavePath()), 1);
        ASSERT_EQ(kill(run.pid, c.signal), 0);
        EXPECT_EQ(run.Wait(), c.status);

        EXPECT_EQ(ExclusiveFlag(unitSide.GetSlavePath()), 0);
        const std::string log = run.Log();
        EXPECT_NE(log.find("]: program start: " QWJ_LOADER " (process " + std::to_string(run.pid) + ")"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("]: " + port + " opened\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        EXPECT_NE(run.LastLine().find(std::string("]: program ended by ") + c.name + ", exit status " +
                                      std::to_string(c.status)),
                  std::string::npos)
            << log;
    }
}

// A name that the system's encoding of file names cannot read is named in
// the message (here under an encoding that refuses the byte 0xFF), instead
// of being dropped and shifting the other arguments.
TEST(Process, AnArgumentThatIsNoNameIsNamed)
{
    TempDir dir;
    LoaderRun run(dir.path.string(), {"-com", "/dev/p\xFFx"}, {"G_FILENAME_ENCODING=EUC-JP"});
    // The message comes in a box; the signal ends the run from there.
    ASSERT_TRUE(run.LogHas("Error: Argument 2 of the command line (\"/dev/p\xC3\xBFx\") cannot be read as a "
                           "name in this system's encoding of file names."))
        << run.Log();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(), 143);
}

TEST(Process, WithoutADisplayTheStatusIs255)
{
    TempDir dir;
    LoaderRun run(dir.path.string(), {"-auto"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.Wait(), 255);
}

} // namespace
