// qwj2-flash at a terminal, driven as a person drives it: the confirmation
// question, the progress line redrawn in place, and Ctrl+C while the main
// controller is programming (asked first; no goes on, yes ends the run with
// the settings file kept and a last line that says so).
#include "FlashKit.h"

#include "cli/FlashOptions.h"

#include <filesystem>

namespace {

using flashtest::FlashRun;
using flashtest::StartUnit;

TEST(FlashTerminal, APersonConfirmsWatchesAndStopsWithCtrlC)
{
    TempDir folder;
    vu::UnitOptions options;
    // At the line's speed the main image takes about 12 s: time to stop it.
    options.pacing = true;
    auto unit = StartUnit(folder, options);
    FlashRun run(folder, {"update", "--port", unit->SlavePath()}, true);

    size_t at = run.WaitFor("Program Main, DSP now?");
    at = run.WaitFor("[y] Yes  [n] No? ", at);
    run.Type("y\n");
    // The settings are saved first; then one line, redrawn in place as the
    // image goes out, names the module's place in the run.
    at = run.WaitFor("\r\033[KMain (1 of 2): Saving user settings...", at);
    at = run.WaitFor("\r\033[KMain (1 of 2): Loading Main Firmware...   1", at);
    at = run.WaitFor("\r\033[KMain (1 of 2): Loading Main Firmware...   2", at);

    run.Type("\x03");
    at = run.WaitFor("Stop now? Main is being programmed", at);
    at = run.WaitFor("[y] Yes: stop now  [n] No: go on? ", at);
    run.Type("n\n");
    at = run.WaitFor("Going on.", at);
    at = run.WaitFor("\r\033[KMain (1 of 2): Loading Main Firmware...   3", at);

    run.Type("\x03");
    at = run.WaitFor("Stop now?", at);
    run.Type("y\n");
    EXPECT_EQ(FLASH_CANCELLED, run.Wait());

    // The last line says how the run ended and which command programs
    // what is left; the one before names the settings file, which is on
    // disk.
    std::string shown = run.out;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    const std::string last = shown.substr(shown.rfind('\n') + 1);
    EXPECT_EQ("Stopped while Main was being programmed: the unit may not work until it is programmed again "
              "(qwj2-flash update --port " +
                  unit->SlavePath() + " --modules main,dsp, or the wizard). Exit status 5.",
              last);
    const std::string folderName = folder.File("data") + "/qwj2-loader/settings/";
    const size_t named = shown.find("are in " + folderName);
    ASSERT_NE(std::string::npos, named) << shown;
    const std::string file = shown.substr(named + 7, shown.find(' ', named + 7) - named - 7);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;

    std::string log = run.Log();
    while (!log.empty() && log.back() == '\n')
        log.pop_back();
    EXPECT_NE(std::string::npos, log.substr(log.rfind('\n') + 1)
                                     .find("]: program ended by SIGINT while Main was being programmed, exit status 5"))
        << log;
    EXPECT_EQ(0u, unit->Counters().programmingsCompleted);
}

} // namespace

namespace {

// The network module's Start becomes a question at the terminal.
TEST(FlashTerminal, TheNetworkModuleStartsWhenThePersonSaysSo)
{
    TempDir folder;
    auto unit = StartUnit(folder);
    FlashRun run(folder, {"program", "-velmo", "-fast", "--port", unit->SlavePath()}, true);
    // A terminal has no Start button: the page's words say what to press.
    size_t at = run.WaitFor("connected now. Press Enter to start the upgrade.");
    at = run.WaitFor("[s] Start (or Enter)? ", at);
    EXPECT_EQ(0u, unit->Counters().loadersReceived) << "nothing goes to the unit before Start";
    run.Type("\n");
    EXPECT_EQ(FLASH_OK, run.Wait()) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Velmo/OSD: Program OK", at)) << run.out;
    EXPECT_EQ(1u, unit->Counters().loadersReceived);
    EXPECT_EQ(std::string::npos, run.out.find("Start button")) << run.out;
}

// An upgrade a refused checksum left unfinished: the next run says so
// before anything else and asks. No leaves it (and the main controller,
// which reports the new version, alone); yes finishes it.
TEST(FlashTerminal, AnUnfinishedUpgradeIsOfferedFirst)
{
    constexpr double kFast = 0.1;
    TempDir folder;
    vu::UnitOptions options;
    options.versions = {{"Main.Version", "v2.10"}, {"DSP.Version", "v9.99"}};
    options.onceFaults.items["mcu-bad-crc"] = -1;
    auto unit = StartUnit(folder, options, kFast);
    unit->SetSetting("Source1.Name", "Stube \xE4");
    const std::string port = unit->SlavePath();
    {
        FlashRun failed(folder, {"update", "--yes", "--on-error", "abort", "--port", port}, false, kFast);
        EXPECT_EQ(FLASH_MODULE_FAILED, failed.Wait()) << failed.err;
    }
    ASSERT_EQ("Source 1", unit->Setting("Source1.Name"));

    for (const char* answer : {"n", "y"})
    {
        FlashRun run(folder, {"update", "--port", port}, true, kFast);
        size_t at = run.WaitFor("An earlier upgrade of this unit's main controller did not finish.");
        at = run.WaitFor("Reached: checksum failed (the unit did not confirm the image)", at);
        at = run.WaitFor("Left to do: program the main controller again, then write the user settings of the file "
                         "back to the unit.",
                         at);
        at = run.WaitFor("Finish it now?\r\n[y] Yes: finish it now  [n] No: leave it for the next time? ", at);
        // Nothing was said to the unit's flash before the answer.
        EXPECT_EQ(1u, unit->Counters().sessionsRun);
        run.Type(std::string(answer) + "\n");
        EXPECT_EQ(FLASH_OK, run.Wait()) << run.out;
        if (*answer == 'n')
        {
            EXPECT_NE(
                std::string::npos,
                run.out.find(
                    "The earlier upgrade is left for the next time: the person at the terminal chose to leave it", at));
            EXPECT_NE(std::string::npos, run.out.find("Nothing is out of date.", at)) << run.out;
            EXPECT_EQ("Source 1", unit->Setting("Source1.Name"));
        }
        else
        {
            EXPECT_NE(std::string::npos, run.out.find("Main: Program OK", at)) << run.out;
            EXPECT_NE(std::string::npos, run.out.find("Nothing else is out of date.", at)) << run.out;
            EXPECT_EQ("Stube \xE4", unit->Setting("Source1.Name"));
        }
    }
    EXPECT_EQ(2u, unit->Counters().programmingsCompleted);
}

} // namespace
