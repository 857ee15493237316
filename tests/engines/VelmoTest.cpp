// The network module: its lines and the status table on their own, the whole
// upgrade against the virtual unit (found on a stick or fetched from the
// server), the exchange against a scripted far end that also sends lines to
// ignore, Cancel while the module is silent, and every failure.
#include "EngineKit.h"

#include "engines/VelmoStep.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeVelmoStep>;
using velmo::LineKind;
using velmo::Outcome;

const char kInstructions[] =
    "To perform a Velmo/OSD upgrade you must have a Velmo USB stick image or the Velmo card must be connected to the "
    "Internet. If you want to use a USB stick please make sure it is connected now. Press the Start button to "
    "initiate the Velmo upgrade.";

// ParseLine wants the exact case and no spaces around the line. S1 and S2 are status kinds and S3
// is not. S2 followed by -1 alone is the tag question. Fewer than five numbers, or a letter among
// them, makes the line Other. Anything after the fifth number is dropped. An empty number reads as
// 0, and an overflowing one is clamped to 2147483647.
TEST(VelmoLines, QuestionsAndStatusLinesAreToldApart)
{
    const struct
    {
        const char* line;
        LineKind kind;
        velmo::Status status;
    } cases[] = {
        {"Main.Model?", LineKind::ModelQuestion, {}},
        {"Velmo.Status=S2,-1", LineKind::TagQuestion, {}},
        {"Velmo.Status=S2,3,5,60,0", LineKind::Status, {2, 3, 5, 60, 0}},
        {"Velmo.Status=S1,0,0,0,8", LineKind::Status, {1, 0, 0, 0, 8}},
        {"Velmo.Status=S2,4,4,100,0,77", LineKind::Status, {2, 4, 4, 100, 0}}, // more after the fifth number
        {"Velmo.Status=S2,,,,", LineKind::Status, {2, 0, 0, 0, 0}},            // empty numbers are 0
        {"Velmo.Status=S2,1,99999999999,2,0", LineKind::Status, {2, 1, 2147483647, 2, 0}},
        {"Velmo_Status=S2,1,1,100,0", LineKind::Status, {2, 1, 1, 100, 0}}, // the "." takes any character
        {"Velmo.Status=S3,1,1,1,0", LineKind::Other, {}},
        {"velmo.status=S2,4,4,100,0", LineKind::Other, {}},
        {"Velmo.Status=s2,4,4,100,0", LineKind::Other, {}},
        {"Velmo.Status=S2,4,4,100", LineKind::Other, {}},
        {"Velmo.Status=S2,4,x,100,0", LineKind::Other, {}},
        {" Velmo.Status=S2,4,4,100,0", LineKind::Other, {}},
        {"Velmo.Status=S2,-1 ", LineKind::Other, {}},
        {"main.model?", LineKind::Other, {}},
        {"Main.Model? ", LineKind::Other, {}},
        {"Velmo.Status=S", LineKind::Other, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // ParseLine fills status only for a Status line, so the fields are compared only in that
        // case.
        velmo::Status status;
        EXPECT_EQ(velmo::ParseLine(c.line, &status), c.kind);
        if (c.kind == LineKind::Status)
        {
            EXPECT_EQ(status.k, c.status.k);
            EXPECT_EQ(status.a, c.status.a);
            EXPECT_EQ(status.b, c.status.b);
            EXPECT_EQ(status.c, c.status.c);
            EXPECT_EQ(status.e, c.status.e);
        }
    }
}

// React turns one status into page lines, an optional blank line before them, an optional detail
// line with a gauge value, and an outcome. With S1, an image found (a=1) wins over an error code,
// as the row S1,1,2,100,3 shows. With S2, a nonzero error code fails after a blank line: codes 1
// to 8 have their own text, any other reads "Error N".
TEST(VelmoLines, TheStatusTable)
{
    const struct
    {
        velmo::Status status;
        bool blankLine;
        std::vector<std::string> lines;
        // The empty-string convention becomes the expected detail flag at the comparison below.
        const char* detail; // "" for none
        // This is the value React sends to the gauge, not the percent in the detail. S2,2,2,250,0
        // shows 250% but moves the gauge only to 100.
        int gauge;
        Outcome outcome;
    } cases[] = {
        {{1, 0, 0, 0, 8}, false, {"USB Image not found.", "Attempting to connect to Internet."}, "", 0, Outcome::GoOn},
        {{1, 1, 2, 100, 0}, false, {"USB Image found."}, "", 0, Outcome::GoOn},
        {{1, 1, 1, 50, 0}, false, {}, "", 0, Outcome::GoOn},
        {{1, 0, 0, 0, 3}, false, {"Error connecting to upgrade server."}, "", 0, Outcome::Failed},
        {{1, 1, 2, 100, 3}, false, {"USB Image found."}, "", 0, Outcome::GoOn}, // the order of the tests
        {{2, 1, 1, 100, 0}, false, {"Upgrade started."}, "", 0, Outcome::GoOn},
        {{2, 3, 5, 60, 0}, false, {}, "Step 3 of 5 (60%)", 60, Outcome::GoOn},
        {{2, 4, 4, 100, 0}, false, {}, "Step 4 of 4 (100%)", 100, Outcome::Succeeded},
        {{2, 4, 5, 100, 0}, false, {}, "Step 4 of 5 (100%)", 100, Outcome::GoOn},
        {{2, 2, 2, 250, 0}, false, {}, "Step 2 of 2 (250%)", 100, Outcome::GoOn},
        {{2, 2, 5, 40, 12}, true, {"Error 12"}, "", 0, Outcome::Failed},
        {{2, 1, 1, 100, 8}, true, {"USB image not found."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 1}, true, {"Server download error."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 2}, true, {"Error downloading upgrade information."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 3}, true, {"Error processing upgrade information."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 4}, true, {"An error occured while updating the u-boot environment."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 5}, true, {"An error occured while updating the kernel."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 6}, true, {"An error occured while updating device firmware."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 7}, true, {"An error occured while updating the rootfs."}, "", 0, Outcome::Failed},
        {{2, 2, 4, 50, 9}, true, {"Error 9"}, "", 0, Outcome::Failed},
    };
    for (const auto& c : cases)
    {
        const velmo::Status& s = c.status;
        // The trace repeats the status in its wire form, so a failing row can be found in the
        // table.
        SCOPED_TRACE(wxString::Format("S%d,%d,%d,%d,%d", s.k, s.a, s.b, s.c, s.e).ToStdString());
        const velmo::Reaction r = velmo::React(s);
        EXPECT_EQ(r.blankLine, c.blankLine);
        std::vector<std::string> lines;
        for (const velmo::Text& text : r.lines)
        {
            lines.push_back(text.Logged().ToStdString());
            EXPECT_EQ(text.Shown(), text.Logged()); // no catalogue: shown in English
        }
        EXPECT_EQ(lines, c.lines);
        // Any non-empty expected detail means React must set its detail flag.
        EXPECT_EQ(r.detail, *c.detail != 0);
        if (r.detail)
        {
            EXPECT_EQ(velmo::DetailLine(s), c.detail);
            EXPECT_EQ(r.gauge, c.gauge);
        }
        EXPECT_EQ(r.outcome, c.outcome);
    }
}

vu::UnitOptions Unit()
{
    vu::UnitOptions o;
    o.model = "R440";
    o.build = "R440_HX21_DAB";
    o.versions["Velmo.Version"] = "v3.6.1";
    return o;
}

// The whole step runs twice: with the image on the stick, and with velmo-no-usb so the module goes
// to the server. Only the page lines about the source differ between the two runs.
TEST(VelmoEngine, TheModuleUpgradesItselfAfterStart)
{
    const struct
    {
        const char* fault;
        std::vector<std::string> found; // what the page says about the source
    } cases[] = {
        {nullptr, {"USB Image found."}},
        {"velmo-no-usb", {"USB Image not found.", "Attempting to connect to Internet."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault ? c.fault : "USB stick");
        Rig rig;
        vu::UnitOptions o = Unit();
        if (c.fault)
            AddFault(o.faults, c.fault);
        rig.StartUnit(o);
        EXPECT_FALSE(rig.step.IsNeeded());
        rig.setup.plan.selected[MODULE_VELMO] = true;
        ASSERT_TRUE(rig.step.IsNeeded());
        // Start pressed from another thread a while after it is offered;
        // the unit has heard nothing until then.
        std::atomic<bool> offered{false};
        // The page records each button change. Only an enabled Start releases the user thread
        // below.
        rig.view.onButton = [&](const std::string& label, bool enabled) {
            if (label == "Start" && enabled)
                offered = true;
        };
        vu::UnitCounters atPress;
        std::thread user([&] {
            while (!offered)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The pause after Start is offered lets the counters at the press show that the host
            // sent the unit nothing, neither a line nor the loader, before Start.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            atPress = rig.unit->Counters();
            // Cancel is not yet offered here, so pressing it fails. After Start, Press fails
            // because Start is disabled at once.
            EXPECT_FALSE(rig.step.PressCancel());
            EXPECT_TRUE(rig.step.PressStart());
            EXPECT_FALSE(rig.step.Press()); // disabled once pressed
        });

        // Run blocks this thread through the whole step while the user thread presses Start. The
        // join comes after, so the counters it read are safe to compare.
        const int target = rig.Run();
        user.join();

        EXPECT_EQ(target, STEP_NEXT);
        EXPECT_EQ(atPress.linesReceived, 0u);
        EXPECT_EQ(atPress.loadersReceived, 0u);
        EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.view.questions.empty());
        EXPECT_EQ(rig.unit->Memory().versions["Velmo.Version"], "v3.6.2"); // the tag it was given

        // The assertion guards front() on the next line.
        ASSERT_FALSE(rig.view.labels.empty());
        EXPECT_EQ(rig.view.labels.front(), kInstructions);
        // The page text is the opening line, the source lines, then "Upgrade started.", joined by
        // newlines. The detail lines never enter it.
        std::string text = "Initiating Velmo/OSD upgrade.";
        for (const std::string& line : c.found)
            text += "\n" + line;
        text += "\nUpgrade started.";
        EXPECT_EQ(rig.view.LastLabel(), text);
        // The last detail comes from the unit's final status, step 4 of 4 at 100%, which is also
        // what ends the exchange as a success.
        EXPECT_EQ(rig.view.details.back(), "Step 4 of 4 (100%)");
        EXPECT_EQ(rig.view.gauge.front(), 0);
        EXPECT_EQ(rig.view.gauge.back(), 100);
        // Start offered, pressed (disabled), then Cancel offered, still
        // showing after success.
        ASSERT_EQ(rig.view.buttons.size(), 3u);
        EXPECT_EQ(rig.view.buttons[0], std::make_pair(std::string("Start"), true));
        EXPECT_EQ(rig.view.buttons[1], std::make_pair(std::string("Start"), false));
        EXPECT_EQ(rig.view.buttons[2], std::make_pair(std::string("Cancel"), true));

        // The page lines are logged in the order shown, between the loader and the closing line.
        std::vector<std::string> logged = {"start Velmo upgrade", "Initiating Velmo/OSD upgrade.",
                                           "download boot loader OK"};
        logged.insert(logged.end(), c.found.begin(), c.found.end());
        logged.push_back("Upgrade started.");
        logged.push_back("Velmo/OSD upgrade completed successfully");
        EXPECT_TRUE(rig.log.InOrder(logged));
        EXPECT_FALSE(rig.log.HasPrefix("To perform")); // the instructions are not logged
        EXPECT_FALSE(rig.log.HasPrefix("Step "));      // nor the detail lines
    }
}

// The far end played by the test: the start code after the pause, both
// questions answered, and lines that are no status (stray text, lower
// case, an unknown kind) passed over.
TEST(VelmoEngine, AnswersTheQuestionsAndIgnoresOtherLines)
{
    // A pseudo-terminal stands in for the unit, so each byte the host writes is read and checked
    // here. The model R430 is set so the answer to Main.Model? can be checked.
    CPty pty;
    ASSERT_TRUE(pty.IsOk()) << pty.GetError();
    Rig rig;
    rig.OpenPort(pty.GetSlavePath(), 115200);
    rig.setup.found.unitBuild.SetModel("R430");
    rig.setup.plan.selected[MODULE_VELMO] = true;
    // Start must be pressed before the host sends the start code, otherwise DoUpgrade keeps
    // waiting for the user.
    PressStartWhenOffered(rig);

    bool result = false;
    // DoUpgrade is one attempt with no retry question. It runs on its own thread because this
    // thread plays the far end.
    std::thread host([&] { result = rig.step.DoUpgrade(); });
    auto read = [&](size_t count) { return ReadFrom(pty, count); };
    auto say = [&](const std::string& line) { pty.Write(line.data(), line.size()); };

    // The upgrade command, the unit's OK, the 2187-byte loader, and the unit announcing itself as
    // Velmo come before the start code.
    EXPECT_EQ(read(19), "\rMain.Upgrade=Boot\r");
    say("\rMain.Upgrade=OK\r");
    EXPECT_EQ(read(2187).size(), 2187u);
    say("\rMain.Upgrade=Velmo\r");
    char c;
    EXPECT_EQ(pty.Read(&c, 1, unsigned(4000 * kScale)), 0u); // nothing for 5 s
    // The two start-code bytes follow the pause.
    EXPECT_EQ(read(2), std::string("\x00\x03", 2));
    say("Main.Model?\r\n");
    // The model set at the top is sent back, framed by carriage returns.
    EXPECT_EQ(read(17), "\rMain.Model=R430\r");
    say("Velmo.Status=S2,-1\r\n");
    // The answer to the tag question carries the tag the module is to install.
    EXPECT_EQ(read(11), "\rTag=3.6.2\r");
    // These four lines are all Other under ParseLine's rules: stray text, lower case, the unknown
    // kind S3 and upper case. None of them may change the page.
    say("junk\r\nvelmo.status=S2,4,4,100,0\r\nVelmo.Status=S3,1,1,1,0\r\nVELMO.STATUS=S2,1,1,100,0\r\n");
    // The first status only adds "Upgrade started.". The next two give detail lines, and the gauge
    // falls from 60 to 20 within its step.
    say("Velmo.Status=S2,1,1,100,0\r\nVelmo.Status=S2,3,5,60,0\r\nVelmo.Status=S2,4,5,20,0\r\n");
    // Step 5 of 5 at 100% succeeds; the sixth number is ignored.
    say("Velmo.Status=S2,5,5,100,0,99\r\n");
    host.join();

    EXPECT_TRUE(result);
    EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.view.LastLabel(), "Initiating Velmo/OSD upgrade.\nUpgrade started.");
    std::vector<std::string> details;
    // Empty detail entries are dropped, so only the three details from the status lines are
    // compared.
    for (const std::string& d : rig.view.details)
        if (!d.empty())
            details.push_back(d);
    EXPECT_EQ(details, (std::vector<std::string>{"Step 3 of 5 (60%)", "Step 4 of 5 (20%)", "Step 5 of 5 (100%)"}));
    EXPECT_EQ(std::vector<int>(rig.view.gauge.end() - 3, rig.view.gauge.end()), (std::vector<int>{60, 20, 100}));
    // The gauge is the whole upgrade, a segment per step: it never falls
    // back when the next step starts at 0 %.
    EXPECT_EQ(rig.view.segments, (std::vector<std::vector<double>>{{0.2, 0.2, 0.2, 0.2, 0.2}}));
    // Each status selects segment a-1, so steps 3, 4 and 5 give 2, 3 and 4.
    EXPECT_EQ(rig.view.selected, (std::vector<int>{2, 3, 4}));
    // A run that succeeds logs no line starting with Error.
    EXPECT_FALSE(rig.log.HasPrefix("Error"));
}

// Cancel while the module says nothing ends the attempt; the question
// follows, as after any failure.
TEST(VelmoEngine, CancelWhileTheModuleIsSilentEndsTheAttempt)
{
    Rig rig;
    vu::UnitOptions o = Unit();
    // The module never sends a status, so only Cancel can end the attempt here.
    o.faults.items["velmo-silent"] = -1;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_VELMO] = true;
    rig.view.answers = {wxCANCEL};
    // The questions come and are answered at once; then the module falls
    // silent for good.
    const int target = RunAndCancelAfter(rig, 1000);

    // The Cancel answer to the question terminates, so the step finishes with Error recorded. The
    // Cancel button is left disabled.
    EXPECT_EQ(target, STEP_FINISHED);
    EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::Error);
    EXPECT_EQ(rig.view.questions.size(), 1u);
    EXPECT_EQ(rig.view.buttons.back(), std::make_pair(std::string("Cancel"), false));
    EXPECT_TRUE(rig.log.InOrder({"download boot loader OK", "cancel pressed", "terminate selected"}));
}

TEST(VelmoEngine, AnErrorCodeIsShownAfterABlankLine)
{
    Rig rig;
    vu::UnitOptions o = Unit();
    // Code 12 has no text of its own, so the page shows "Error 12".
    o.faults.items["velmo-error"] = 12;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_VELMO] = true;
    PressStartWhenOffered(rig);
    // Skip moves on to the next step even though the module failed.
    rig.view.answers = {wxNO};
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::Error);
    // The blank line the error asks for shows as the empty line between "Upgrade started." and
    // "Error 12".
    EXPECT_EQ(rig.view.LastLabel(), "Initiating Velmo/OSD upgrade.\nUSB Image found.\nUpgrade started.\n\nError 12");
    // The detail is left empty after the failure.
    EXPECT_EQ(rig.view.details.back(), "");
    EXPECT_TRUE(rig.log.InOrder({"Upgrade started.", "Error 12", "skip step selected"}));
}

TEST(VelmoEngine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    // In the last row the writes fail after 19 + 2187 bytes, the upgrade command and the loader,
    // so the start code is the write that fails.
    const FailureRow rows[] = {
        {"silent-loader", {"Initiating Velmo/OSD upgrade.", "download boot loader error"}, "Error"},
        {"velmo-server-error=3",
         {"USB Image not found.", "Attempting to connect to Internet.", "Error connecting to upgrade server."},
         "Error",
         wxNO},
        {"velmo-error=5", {"Upgrade started.", "An error occured while updating the kernel."}, "Error"},
        {"velmo-error=30", {"Upgrade started.", "Error 30"}, "Error", wxCANCEL},
        // The adapter pulled at the start code.
        {"", {"download boot loader OK", "write error: Input/output error"}, "Error", wxNO, nullptr, 19 + 2187},
    };
    // For every row the module is selected and Start is pressed once it is offered. A row can only
    // reach the loader and the module's statuses if Start gets pressed.
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeVelmoStep>(row, MODULE_VELMO, "Velmo/OSD", "Program OK", Unit(), [](Rig& rig) {
            rig.setup.plan.selected[MODULE_VELMO] = true;
            PressStartWhenOffered(rig);
        });
}

// With nobody there to press Cancel (a script), a module that falls silent
// ends the attempt after a bounded time; a line that is lost ends it at once,
// whoever is there.
TEST(VelmoEngine, ASilentModuleWithNobodyToCancelOrALostLineEndsTheAttempt)
{
    const struct
    {
        const char* fault;
        long value;
        bool unattended;
        const char* logged;
    } cases[] = {
        {"velmo-silent", -1, true, "no word from the network module for 120 s"},
        // The line goes dead once the unit has the loader and the start code.
        {"hang-up", 2187 + 2, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        Rig rig;
        rig.SetScale(0.05); // two minutes pass in six seconds
        vu::UnitOptions o = Unit();
        // onceFaults applies the fault a single time, so a retry would meet a healthy unit. The
        // one answer, No, skips instead of retrying.
        o.onceFaults.items[c.fault] = c.value;
        rig.StartUnit(o);
        rig.setup.plan.selected[MODULE_VELMO] = true;
        // Unattended gives the silent module a time limit. The hang-up case runs attended, to show
        // that a lost line ends the attempt without one.
        rig.setup.options.unattended = c.unattended;
        PressStartWhenOffered(rig);
        rig.view.answers = {wxNO};

        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::Error);
        EXPECT_EQ(rig.view.questions.size(), 1u);
        // A lost line is logged with the port name and then the system's own error text, so only
        // the start of that line is checked.
        if (c.logged)
        {
            EXPECT_TRUE(rig.log.InOrder({"download boot loader OK", c.logged, "skip step selected"}));
        }
        else
        {
            EXPECT_TRUE(rig.log.HasPrefix("lost the unit on " + rig.setup.found.portName.ToStdString() + ": "));
        }
    }
}

} // namespace
