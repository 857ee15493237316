// qwj2-virtual-unit: a simulated receiver on a pseudo-terminal. Prints the
// device path to open as its first line, then answers until SIGINT or
// SIGTERM, saving its state folder on the way out.
#include "unit/VirtualUnit.h"
#include "version/ProgramVersion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

// clang-format off
const char kHelp[] =
    "usage: qwj2-virtual-unit [options]\n"
    "\n"
    "A simulated QWJ2 receiver. Prints the serial device to open (a pseudo-terminal)\n"
    "as its first line, then answers until SIGINT or SIGTERM. It does not read its\n"
    "standard input. Stopped before it could start (waiting for a FIFO to open), it\n"
    "exits with 128 plus the signal's number.\n"
    "\n"
    "Identity (remembered in the state folder; defaults in brackets):\n"
    "  --model NAME            model [R430]\n"
    "  --build TEXT            build string [model_HX21_XM]\n"
    "  --video-config HEX      \"Video.Config\" word, eight hex digits [00000000]\n"
    "  --serial TEXT           serial number [QWJ2004711]\n"
    "  --module-version MODULE=TEXT\n"
    "                          version of a module: Main, DSP, Video, Video.MCU,\n"
    "                          Video.VXP, Velmo, UART (or the full key, e.g.\n"
    "                          Main.Version); an empty text: not reported\n"
    "                          [Main v2.10, DSP v1.03, Velmo v3.6.1, UART \"UART v1.04\"]\n"
    "  --mode MODE             normal, recovery (\"Main.Model=Recover\") or boot-loader\n"
    "                          (held in the Renesas boot loader at 9,600 baud) [normal]\n"
    "  --id-code HEX           the 7-byte ID code, 14 hex digits [FFFFFFFFFFFFFF]\n"
    "\n"
    "Running:\n"
    "  --state DIR             keep flash, versions, settings and identity in DIR\n"
    "  --settings FILE         apply key=value lines to the user settings at start\n"
    "  --pace                  move bytes no faster than the line speed allows\n"
    "  --time-scale X          shorten the unit's own waits and its silence limit\n"
    "                          (0.1: ten times faster) [1]\n"
    "  --trace FILE            write every byte with time and direction to FILE (the\n"
    "                          boot loader's ID code masked as **)\n"
    "  --replay FILE           answer as the unit in a trace did (qwj2-flash --trace,\n"
    "                          qwj2-loader -trace or this program's --trace), byte for\n"
    "                          byte, while the host sends what it sent then; replies\n"
    "                          keep their recorded delays (times --time-scale over the\n"
    "                          trace's own time scale). Where the host first differs\n"
    "                          (its byte offset, the trace line, expected and got) goes\n"
    "                          to standard error and the unit falls silent. Identity,\n"
    "                          mode and fault options play no part\n"
    "  --device PATH           serve this serial port instead of a pseudo-terminal\n"
    "  --link PATH             also make a symlink to the device at PATH\n"
    "  --fault NAME[=N]        inject a fault for the whole run (repeatable)\n"
    "  --fault-once NAME[=N]   inject a fault for the next attempt only\n"
    "  --help                  this text\n"
    "  --version               this program's version and the versions a new unit\n"
    "                          reports\n"
    "\n"
    "Faults (block numbers count from 0 in the order the blocks arrive):\n"
    "  silent                  answers nothing at all, in any mode\n"
    "  no-upgrade-ok           never answers \"Main.Upgrade=OK\"\n"
    "  stray-bytes[=N]         N noise bytes and a line end before every text reply [4]\n"
    "  deaf=N                  the first N queries (\"key?\") of the run go unanswered\n"
    "  late-echo=N             every N-th setting's echo comes 100 ms (scaled) late\n"
    "  settings-flip-out[=N]   the N-th user setting (from 1, in the unit's order) has\n"
    "                          one bit of its value flipped in a settings dump [1]\n"
    "  settings-flip-in[=N]    writing the N-th user setting stores it with one bit\n"
    "                          flipped and echoes what was stored [1]\n"
    "  settings-flip-stored[=N]\n"
    "                          as settings-flip-in, but echoes the value written\n"
    "                          (a once settings flip lasts until it strikes)\n"
    "  silent-loader[=LENGTH]  a loader (of that length) never announces itself\n"
    "  hang-up=N               the line goes dead (a pulled adapter) N bytes after\n"
    "                          \"Main.Upgrade=OK\": the host's writes and reads fail\n"
    "  mcu-drop-ack=K          no \"OK\" for main image block K; then silent\n"
    "  mcu-power-cut=K         power cut at main image block K: silent, then held in\n"
    "                          the boot loader until programmed (strikes once)\n"
    "  mcu-bad-crc             wrong CRC-32 after the main image\n"
    "  mcu-no-crc              no CRC-32 after the main image\n"
    "  mcu-verify-ms=t         checks the main image for t ms (scaled) before its CRC-32\n"
    "  renesas-no-sync         the boot loader never echoes 0xB0\n"
    "  renesas-no-version      no answer to 0xFB\n"
    "  renesas-no-b4-echo      no echo of 0xB4, speed stays 9,600\n"
    "  renesas-id-reject       every ID code is wrong (SRD1 bits 3-2 = 01)\n"
    "  renesas-not-ready       status after the ID check not ready (SRD bit 7 = 0)\n"
    "The module loaders' faults carry the module's prefix (dsp-, dx740-, hx904-,\n"
    "hx904l-, kd570-, kd560-mcu-, kd560-vxp-, uart-, velmo-): see unit/README.md.\n"
    "A break cannot cross a pseudo-terminal: the unit leaves a module loader when\n"
    "the exchange is complete or after about a second of silence.\n"
    "\n"
    "Strict as a receiver:\n"
    "  Main firmware older than v1.19 (plain text comparison; empty counts as older)\n"
    "  answers Main.Upgrade=Boot with Main.Upgrade=OK but does not run the main\n"
    "  controller's 2,827-byte loader: no Main.Upgrade=MCU. Restart such a unit into\n"
    "  its boot loader with Main.Upgrade=<model>. Module loaders run on any firmware.\n"
    "  Every loader that takes acknowledged blocks allows a window of them (main 8,\n"
    "  DX740 32, HX904/HX904L 64, KD570 2,048 bytes, KD560 MCU 64, VXP 28): a host\n"
    "  with more blocks unacknowledged gets no \"OK\" any more (noted in the trace).\n";
// clang-format on

bool Fail(const std::string& text)
{
    // It always returns false, so a parser can write return Fail(...).
    std::fprintf(stderr, "qwj2-virtual-unit: %s\n", text.c_str());
    return false;
}

bool AddFault(vu::UnitFaults& faults, const std::string& given)
{
    // Only the first '=' splits the argument.
    size_t equals = given.find('=');
    std::string name = given.substr(0, equals);
    // -1 stands for a fault given without a number, e.g. "stray-bytes". "deaf=3" gives 3.
    long value = -1;
    if (equals != std::string::npos)
    {
        const char* text = given.c_str() + equals + 1;
        char* end = nullptr;
        errno = 0;
        value = std::strtol(text, &end, 10);
        // This rejects "deaf=" (nothing after '='), "deaf=3x" (trailing text), an out-of-range
        // number (errno set by strtol) and "deaf=-1".
        if (*text == '\0' || *end != '\0' || errno != 0 || value < 0)
            return Fail("fault \"" + given + "\": the number must be 0 or more");
    }
    // For example, "=4" has a number but no name.
    if (name.empty())
        return Fail("fault \"" + given + "\" has no name");
    // Giving the same fault again replaces its number; the last one on the command line wins.
    faults.items[name] = value;
    return true;
}

bool AddVersion(vu::UnitOptions& options, const std::string& given)
{
    size_t equals = given.find('=');
    if (equals == std::string::npos)
        return Fail("--module-version wants MODULE=TEXT, not \"" + given + "\"");
    std::string module = given.substr(0, equals);
    const std::pair<const char*, const char*> kShort[] = {{"Main", "Main.Version"},
                                                          {"DSP", "DSP.Version"},
                                                          {"Video", "Video.Version"},
                                                          {"Video.MCU", "Video.Version.MCU"},
                                                          {"Video.VXP", "Video.Version.VXP"},
                                                          {"Velmo", "Velmo.Version"},
                                                          {"UART", "UART.Version"}};
    std::string key;
    // Both forms are accepted: "Main=v2.20" and "Main.Version=v2.20" both set Main.Version. The
    // names are distinct, so at most one entry matches.
    for (const auto& s : kShort)
        if (module == s.first || module == s.second)
            key = s.second;
    if (key.empty())
        return Fail("--module-version: unknown module \"" + module + "\"");
    // The text is everything after the first '=', so it may itself contain '=' or spaces.
    options.versions[key] = given.substr(equals + 1);
    return true;
}

// What --version prints: the unit carries none of the host's firmware, so
// it tells the versions it reports until a host programs it.
std::string VersionText()
{
    // QWJ_VERSION has to expand to a string literal for this concatenation to compile.
    std::string text = "qwj2-virtual-unit " QWJ_VERSION "\n"
                       "A simulated receiver: it carries none of the loader's firmware and keeps what\n"
                       "a host programs. Until then it reports these versions (--module-version\n"
                       "changes them):\n";
    const std::map<std::string, std::string> versions = vu::DefaultVersions();
    // Only keys present in DefaultVersions are printed, in kVersionKeys order.
    for (const char* key : vu::kVersionKeys)
        if (const auto found = versions.find(key); found != versions.end())
            text += "  " + (found->first + std::string(20, ' ')).substr(0, 20) + found->second + "\n";
    if (QWJ_TEST_BUILD)
        text += "TEST BUILD: the firmware this build's qwj2-loader and qwj2-flash send is\n"
                "stand-ins.\n";
    return text;
}

// False (after saying why) on a bad command line; *help when --help was
// given, *version when --version was.
bool Parse(int argc, char** argv, vu::UnitOptions& o, bool* help, bool* version)
{
    // --help and --version end the scan at once, so arguments after them are not checked.
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            *help = true;
            return true;
        }
        if (arg == "--version")
        {
            // The option's old meaning, before it became --module-version.
            if (i + 1 < argc && std::string(argv[i + 1]).find('=') != std::string::npos && argv[i + 1][0] != '-')
                return Fail("--version takes no value; a module's version is --module-version MODULE=TEXT");
            *version = true;
            return true;
        }
        if (arg == "--pace")
        {
            o.pacing = true;
            continue;
        }
        // Every option after this point takes a value. A bare word such as "foo" is reported as
        // unexpected, and an option at the very end as needing a value.
        if (i + 1 >= argc)
            return Fail(arg == "" || arg[0] != '-' ? "unexpected \"" + arg + "\"" : arg + " needs a value");
        // The next argument is taken whatever it is, so "--model --pace" sets the model to
        // "--pace".
        std::string value = argv[++i];
        if (arg == "--model")
            o.model = value;
        else if (arg == "--build")
            o.build = value;
        else if (arg == "--video-config")
            o.videoConfig = value;
        else if (arg == "--serial")
            o.serial = value;
        else if (arg == "--module-version")
        {
            if (!AddVersion(o, value))
                return false;
        }
        else if (arg == "--mode")
        {
            vu::UnitMode mode;
            if (!vu::ParseMode(value, mode))
                return Fail("--mode: use normal, recovery or boot-loader, not \"" + value + "\"");
            o.mode = mode;
        }
        else if (arg == "--id-code")
        {
            vu::IdCode code;
            if (!vu::ParseIdCode(value, code))
                return Fail("--id-code wants 14 hexadecimal digits, not \"" + value + "\"");
            o.idCode = code;
        }
        else if (arg == "--state")
            o.stateDir = value;
        else if (arg == "--settings")
            o.settingsFile = value;
        else if (arg == "--time-scale")
        {
            char* end = nullptr;
            o.timeScale = std::strtod(value.c_str(), &end);
            // The accepted range is above 0 and at most 100. A text strtod cannot read, or NaN,
            // fails the comparison and is rejected.
            if (value.empty() || *end != '\0' || !(o.timeScale > 0 && o.timeScale <= 100))
                return Fail("--time-scale wants a number above 0, not \"" + value + "\"");
        }
        else if (arg == "--trace")
            o.traceFile = value;
        else if (arg == "--replay")
            o.replayFile = value;
        else if (arg == "--device")
            o.device = value;
        else if (arg == "--link")
            o.linkPath = value;
        else if (arg == "--fault")
        {
            if (!AddFault(o.faults, value))
                return false;
        }
        else if (arg == "--fault-once")
        {
            if (!AddFault(o.onceFaults, value))
                return false;
        }
        else
            return Fail("unknown option \"" + arg + "\" (see --help)");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    vu::UnitOptions options;
    bool help = false;
    bool version = false;
    // Exit codes: 2 for a bad command line, 0 after --help or --version, 1 when the unit fails to
    // start or stop, and 128 plus the signal when stopped before it started.
    if (!Parse(argc, argv, options, &help, &version))
        return 2;
    if (help)
    {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version)
    {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    // This runs on the unit's thread, so replay reports go to standard error as they happen.
    options.onReplay = [](const std::string& text) {
        std::fprintf(stderr, "qwj2-virtual-unit: replay: %s\n", text.c_str());
    };

    // The signals are taken by a thread of their own, blocked everywhere
    // else (the unit's thread, started after this, inherits the mask). It
    // is there from the start: the start itself can wait for long, as when
    // --replay, --trace or --settings names a FIFO nobody has opened yet.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before any thread is created, so every thread, the unit's included, inherits
    // it, and only sigwait below takes SIGINT and SIGTERM.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignoring SIGPIPE makes a write to a closed pipe or FIFO fail with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::mutex lock;
    std::condition_variable signalled;
    bool running = false;
    int signal = 0;
    // The lambda captures the locals by reference; main outlives it because it either waits for
    // its notify or is ended by its _Exit.
    std::thread([&] {
        int taken = 0;
        sigwait(&stopSignals, &taken);
        // main holds this lock from just after Start until it waits. A signal in that gap blocks
        // here and then sees running true.
        std::lock_guard<std::mutex> hold(lock);
        // Stopped before it answered: nothing has been loaded to save.
        if (!running)
        {
            std::fputs("qwj2-virtual-unit: stopped before the unit started\n", stderr);
            // _Exit skips destructors and the state save, since nothing was loaded to keep. SIGINT
            // (2) exits with 130 and SIGTERM (15) with 143.
            std::_Exit(128 + taken);
        }
        signal = taken;
        signalled.notify_one();
    }).detach();

    // The unit is built after the signal thread exists, because Start may block on a FIFO.
    vu::CVirtualUnit unit(options);
    if (const qwj::Outcome started = unit.Start(); !started)
    {
        Fail(std::string(started.Reason().utf8_str()));
        return 1;
    }
    std::unique_lock<std::mutex> hold(lock);
    running = true;
    // The slave path is the first line of standard output. It is flushed at once, so a reader on a
    // pipe gets it without waiting for the buffer.
    std::printf("%s\n", unit.SlavePath().c_str());
    std::fflush(stdout);
    // The predicate covers spurious wake-ups. A notify cannot be lost, because the signal thread
    // sets signal under the same lock.
    signalled.wait(hold, [&] { return signal != 0; });
    // Stop saves the state folder, and a save error exits with 1. The destructor's own Stop then
    // finds the unit stopped and returns Ok.
    if (const qwj::Outcome stopped = unit.Stop(); !stopped)
    {
        Fail(std::string(stopped.Reason().utf8_str()));
        return 1;
    }
    return 0;
}
