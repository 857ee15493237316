// The program qwj2-virtual-unit as a script uses it, and the line's other
// ends: a real port instead of a pty, hosts that come and go.
#include "UnitChecks.h"
#include "UnitHost.h"

#include "unit/Pty.h"
#include "version/ProgramVersion.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vutest;

namespace {

struct Program
{
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    // Starts the program with its standard input closed.
    explicit Program(std::vector<std::string> args)
    {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(o[1], 1);
            dup2(e[1], 2);
            close(0);
            std::vector<char*> argv = {const_cast<char*>(QWJ_VIRTUAL_UNIT)};
            for (auto& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(QWJ_VIRTUAL_UNIT, argv.data());
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Program()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }

    // The first line of standard output (what there is of it when the
    // program ends first).
    std::string FirstLine()
    {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    std::string Errors()
    {
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(err, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    // Signals the program and waits for its end: its exit status, or -1
    // when the signal killed it instead.
    int Stop(int signal)
    {
        kill(pid, signal);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Waits until one of the program's threads blocks in opening a FIFO that
    // no one writes; false when the program ended first.
    bool WaitUntilOpeningFifo() const
    {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        siginfo_t ended{};
        while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0)
        {
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator(tasks, error))
            {
                std::string wchan;
                std::ifstream(task.path() / "wchan") >> wchan;
                if (wchan == "wait_for_partner")
                    return true;
            }
            usleep(1000);
        }
        return false;
    }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Program, PrintsItsPathFirstAnswersAndSavesWhenStopped)
{
    TempDir dir;
    const std::string link = dir.File("port");
    {
        Program program({"--state", dir.path.string(), "--link", link, "--time-scale", "0.1", "--module-version",
                         "DSP=v1.01", "--module-version", "Video.Version.VXP=v0.9"});
        std::string path = program.FirstLine();
        ASSERT_EQ(0u, path.rfind("/dev/pts/", 0)) << path << program.Errors();
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(path, target);

        CComPort port;
        ASSERT_TRUE(Holds(port.Open(link, 115200)));
        EXPECT_EQ("R430", QueryUnit(port, "Main.Model"));
        EXPECT_EQ("v1.01", QueryUnit(port, "DSP.Version"));
        EXPECT_EQ("v0.9", QueryUnit(port, "Video.Version.VXP"));
        port.SendCommand("Zone2.Volume=-9");
        EXPECT_TRUE(port.WaitFor("^Zone2\\.Volume=-9$", false, kAnswerMs));
        port.Close();
        EXPECT_EQ(0, program.Stop(SIGTERM));
    }
    EXPECT_NE(std::string::npos, ReadFile(dir.File("settings.txt")).find("Zone2.Volume=-9\n"));
    EXPECT_NE(0, access(link.c_str(), F_OK)); // the link goes with the program

    // Held in its boot loader, it answers the sync at 9,600 baud; SIGINT
    // ends it as cleanly.
    Program program({"--state", dir.path.string(), "--mode", "boot-loader"});
    std::string path = program.FirstLine();
    Host host;
    ASSERT_TRUE(host.port.Open(path, 9600));
    EXPECT_TRUE(host.SyncBootLoader());
    host.port.Close();
    EXPECT_EQ(0, program.Stop(SIGINT));
    EXPECT_NE(std::string::npos, ReadFile(dir.File("unit.txt")).find("mode=boot-loader"));
    EXPECT_NE(std::string::npos, ReadFile(dir.File("settings.txt")).find("Zone2.Volume=-9\n"));
}

// --version needs no unit to start: the program's version and what a new
// unit reports, and nothing else happens.
TEST(Program, VersionPrintsAndEnds)
{
    Program program({"--version"});
    EXPECT_EQ("qwj2-virtual-unit " QWJ_VERSION, program.FirstLine());
    std::string rest;
    for (std::string line = program.FirstLine(); !line.empty(); line = program.FirstLine())
        rest += line + "\n";
    EXPECT_NE(std::string::npos, rest.find("  Main.Version        v2.10\n")) << rest;
    EXPECT_NE(std::string::npos, rest.find("  UART.Version        UART v1.04\n")) << rest;
    EXPECT_EQ(QWJ_TEST_BUILD != 0, rest.find("TEST BUILD") != std::string::npos) << rest;
    EXPECT_EQ(0, program.Stop(0));
    EXPECT_EQ("", program.Errors());
}

TEST(Program, RejectsABadCommandLineWithTheReason)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--mode", "sideways"}, "--mode"},
        {{"--id-code", "12345"}, "--id-code"},
        {{"--fault", "mcu-drop-ack=three"}, "mcu-drop-ack=three"},
        {{"--module-version", "Tape=v1"}, "Tape"},
        {{"--module-version", "Main"}, "MODULE=TEXT"},
        {{"--version", "Main=v2.10"}, "--module-version MODULE=TEXT"},
        {{"--time-scale", "0"}, "--time-scale"},
        {{"--model"}, "--model needs a value"},
        {{"--colour", "red"}, "--colour"},
    };
    for (const auto& c : cases)
    {
        Program program(c.first);
        EXPECT_EQ("", program.FirstLine());
        EXPECT_EQ(2, program.Stop(0));
        EXPECT_NE(std::string::npos, program.Errors().find(c.second)) << c.second;
    }
}

// A trace written by hand, of a unit that called itself an R440: the
// program answers from it, and says on standard error where a host that
// asks something else first differs from it.
TEST(Program, ReplaysATraceAndSaysWhereTheHostDiffers)
{
    TempDir dir;
    const std::string trace =
        dir.Write("trace.txt", "# time in seconds, H>U host to unit, U>H unit to host, bytes in hex\n"
                               "    0.000000 # recorded on the unit's side, 2024-05-01 14:03:07\n"
                               "    0.100000 H>U 0D 4D 61 69 6E 2E 4D 6F 64 65 6C 3F 0D\n"
                               "    0.100100 U>H 4D 61 69 6E 2E 4D 6F 64 65 6C 3D 52 34 34 30 0D 0A\n"
                               "    0.300000 H>U 0D 4D 61 69 6E 2E 53 65 72 69 61 6C 3F 0D\n"
                               "    0.300100 U>H 4D 61 69 6E 2E 53 65 72 69 61 6C 3D 58 0D 0A\n");
    Program program({"--replay", trace, "--time-scale", "0.1"});
    const std::string path = program.FirstLine();
    ASSERT_EQ(0u, path.rfind("/dev/pts/", 0)) << path << program.Errors();
    CComPort port;
    ASSERT_TRUE(Holds(port.Open(path, 115200)));
    EXPECT_EQ("R440", QueryUnit(port, "Main.Model"));
    EXPECT_EQ("", QueryUnit(port, "Main.Build"));
    port.Close();
    EXPECT_EQ(0, program.Stop(SIGTERM));
    EXPECT_EQ("qwj2-virtual-unit: replay: the host's byte 19 (trace " + trace +
                  ", line 5) differs from the recording: after 3F 0D 0D 4D 61 69 6E 2E (?..Main.) expected "
                  "53 65 72 69 61 "
                  "6C 3F 0D (Serial?.), got 42 75 69 6C 64 3F 0D (Build?.); silent from here\n",
              program.Errors());

    Program refused({"--replay", dir.Write("bad.txt", "# a trace\n    0.1 U>H 4F 4B\n    0.2 H>U 0D QQ\n")});
    EXPECT_EQ("", refused.FirstLine());
    EXPECT_EQ(1, refused.Stop(0));
    EXPECT_NE(std::string::npos, refused.Errors().find("bad.txt, line 3: \"QQ\" is not a byte in hex"));
}

// A replay of a FIFO waits in its opening until someone writes; SIGTERM and
// SIGINT end that wait too, with the status of a program stopped by them.
TEST(Program, EndsWhenStoppedWhileItsReplayWaitsForAWriter)
{
    TempDir dir;
    const std::string fifo = dir.File("trace.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const int signal : {SIGTERM, SIGINT})
    {
        Program program({"--replay", fifo});
        ASSERT_TRUE(program.WaitUntilOpeningFifo()) << "it ended first: " << program.Stop(0);
        EXPECT_EQ(128 + signal, program.Stop(signal)) << signal;
        EXPECT_EQ("qwj2-virtual-unit: stopped before the unit started\n", program.Errors());
    }
}

TEST(UnitLine, ServesARealPortInsteadOfAPty)
{
    // The far end of a pty stands for the host's adapter and cable.
    CPty cable;
    ASSERT_TRUE(cable.IsOk());
    vu::UnitOptions o;
    o.device = cable.GetSlavePath();
    o.timeScale = kTimeScale;
    vu::CVirtualUnit unit(o);
    ASSERT_TRUE(Started(unit));
    EXPECT_EQ(cable.GetSlavePath(), unit.SlavePath());
    const std::string query = "\rMain.Model?\r";
    ASSERT_TRUE(cable.Write(query.data(), query.size()));
    char reply[17] = {};
    EXPECT_EQ(17u, cable.Read(reply, 17, kAnswerMs));
    EXPECT_EQ("Main.Model=R430\r\n", std::string(reply, 17));
}

TEST_F(UnitHost, HostsMayComeAndGo)
{
    Start();
    EXPECT_EQ("R430", Query("Main.Model"));
    port.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(port.Open(unit->SlavePath(), 115200));
    EXPECT_EQ("R430_HX21_XM", Query("Main.Build"));
}

} // namespace
