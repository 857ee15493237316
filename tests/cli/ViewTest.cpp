// What the view makes of a step's page operations: the figures of the
// progress line, the JSON events, the questions answered by --on-error or
// by the person, and a terminal line that never wipes a question.
#include "JsonReader.h"
#include "ResultPrint.h"

#include "core/UpgradeSetup.h"
#include "cli/FlashView.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

namespace {

// A file the output writes into, read back whole.
class Capture
{
public:
    Capture() : file(std::tmpfile()) {}
    ~Capture() { std::fclose(file); }
    std::string Text() const
    {
        std::fflush(file);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }
    FILE* file;
};

// Answers from a script; -1 (given up) once it has run out.
class ScriptedPrompter : public CPrompter
{
public:
    bool CanAsk() const override { return canAsk; }
    int Choose(const wxString& text, const std::vector<Choice>& choices) override
    {
        asked.push_back(text.ToStdString());
        offered = choices.size();
        meanings.clear();
        for (const Choice& choice : choices)
            meanings.push_back(choice.meaning.ToStdString());
        if (onChoose)
            onChoose();
        if (answers.empty())
            return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void EndRun(const wxString& why) override { ended = why.ToStdString(); }
    bool canAsk = true;
    std::string ended;
    std::deque<int> answers;
    std::vector<std::string> asked;
    size_t offered = 0;
    std::vector<std::string> meanings;
    std::function<void()> onChoose; // the person thinking it over
};

// A view printing in one mode, on a clock the test sets.
struct ViewRig
{
    ViewRig(CFlashOutput::Mode mode, OnError onError)
        : output(mode, out.file, err.file), view(output, setup, prompter, onError, [this] { return now; })
    {}

    Capture out, err;
    CFlashOutput output;
    CUpgradeSetup setup;
    ScriptedPrompter prompter;
    double now = 0;
    CFlashView view;
};

TEST(FlashView, JsonEventsOfAStep)
{
    ViewRig rig(CFlashOutput::Mode::Json, OnError::Abort);

    rig.view.BeginStep(MODULE_MAIN);
    rig.view.SetStatus("Loading Main Firmware...");
    rig.view.SetProgress(0, 0);
    rig.view.SetProgress(0, 0); // the same value again: no new event
    rig.now = 1;
    rig.view.SetProgress(40, 0);
    rig.setup.results[MODULE_MAIN] = ModuleResult::ProgramOk;
    rig.view.EndStep();

    bool ok = false;
    const std::vector<JsonValue> events = JsonLines(rig.out.Text(), &ok);
    ASSERT_TRUE(ok) << rig.out.Text();
    ASSERT_EQ(4u, events.size()) << rig.out.Text();
    EXPECT_EQ("status", events[0]["event"].text);
    EXPECT_EQ("Main", events[0]["module"].text);
    EXPECT_EQ("Loading Main Firmware...", events[0]["text"].text);
    EXPECT_EQ("progress", events[1]["event"].text);
    EXPECT_EQ(0, events[1]["percent"].number);
    EXPECT_EQ(JsonValue::Type::Null, events[1]["secondsLeft"].type);
    EXPECT_EQ(40, events[2]["percent"].number);
    EXPECT_EQ("Loading Main Firmware...", events[2]["phase"].text);
    EXPECT_DOUBLE_EQ(1.5, events[2]["secondsLeft"].number);
    EXPECT_EQ("result", events[3]["event"].text);
    EXPECT_EQ("Program OK", events[3]["result"].text);
    EXPECT_EQ("Main", events[3]["module"].text);
    EXPECT_EQ("", rig.err.Text()); // nothing for a person in JSON mode
    // The detection has no module.
    rig.view.BeginStep(-1);
    rig.view.SetStatus("Looking for QWJ2...");
    EXPECT_NE(std::string::npos, rig.out.Text().find("\"module\":null,\"text\":\"Looking for QWJ2...\""));
}

TEST(FlashView, QuestionsAnsweredByTheChoiceOrThePerson)
{
    const long retry = wxYES_NO | wxCANCEL | wxICON_ERROR;
    const long powerCycle = wxOK | wxCANCEL | wxICON_ERROR;
    const struct
    {
        OnError onError;
        long style;
        std::deque<int> said; // the person's choices (Ask)
        std::vector<int> answers;
    } cases[] = {
        {OnError::Retry, retry, {}, {wxYES, wxYES, wxYES, wxCANCEL}}, // three retries, then give up
        {OnError::Retry, powerCycle, {}, {wxOK, wxOK, wxOK, wxCANCEL}},
        {OnError::Skip, retry, {}, {wxNO, wxNO}},
        {OnError::Skip, powerCycle, {}, {wxCANCEL}}, // the main controller cannot be skipped
        {OnError::Abort, retry, {}, {wxCANCEL}},
        {OnError::Abort, powerCycle, {}, {wxCANCEL}},
        {OnError::Ask, retry, {0, 1, 2, -1}, {wxYES, wxNO, wxCANCEL, wxCANCEL}}, // given up: Cancel
        {OnError::Ask, powerCycle, {0, 1, -1}, {wxOK, wxCANCEL, wxCANCEL}},
    };
    for (const auto& c : cases)
    {
        Capture out, err;
        CFlashOutput output(CFlashOutput::Mode::Plain, out.file, err.file);
        CUpgradeSetup setup;
        ScriptedPrompter prompter;
        prompter.answers = c.said;
        CFlashView view(output, setup, prompter, c.onError);
        view.BeginStep(MODULE_DSP);
        setup.causes[MODULE_DSP] = "download boot loader error";
        for (size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_EQ(c.answers[i], view.Ask("An error has occured loading the DSP firmware.", "Retry?", c.style))
                << "case " << static_cast<int>(c.onError) << " question " << i;
        if (c.onError == OnError::Ask)
        {
            EXPECT_EQ(c.answers.size(), prompter.asked.size());
            // The box's buttons, named by what they do.
            const std::vector<std::string> named =
                c.style == retry ? std::vector<std::string>{"Yes: retry", "No: skip this module", "Cancel: stop"}
                                 : std::vector<std::string>{"OK: retry", "Cancel: stop"};
            EXPECT_EQ(named, prompter.meanings);
        }
        else
        {
            EXPECT_TRUE(prompter.asked.empty());
            // Said, so that a log of the run shows what happened.
            EXPECT_NE(std::string::npos, out.Text().find("DSP: An error has occured loading the DSP firmware. "
                                                         "(download boot loader error) -> "));
        }
        // A new module has its own retries.
        view.BeginStep(MODULE_VIDEO);
        if (c.onError == OnError::Retry)
        {
            EXPECT_NE(wxCANCEL, view.Ask("again", "Retry?", c.style));
        }
    }
}

TEST(FlashView, TheLineNamesTheModulesPlaceAndAPersonsTimeIsNotTheModules)
{
    ViewRig rig(CFlashOutput::Mode::Plain, OnError::Ask);

    rig.view.BeginStep(MODULE_VELMO, 2, 3);
    rig.view.SetStatus("Upgrade started.");
    // The module's own step and percent: the line adds no second percent.
    rig.view.SetDetail("Step 2 of 4 (50%)");
    rig.view.SetSegments({0.25, 0.25, 0.25, 0.25});
    rig.view.SelectSegment(1);
    rig.view.SetProgress(50, 0);
    EXPECT_NE(std::string::npos, rig.out.Text().find("Velmo/OSD (2 of 3): Upgrade started.\n")) << rig.out.Text();
    EXPECT_EQ(std::string::npos, rig.out.Text().find("37%")) << rig.out.Text();

    // A minute at the retry question, then two seconds of work.
    rig.prompter.answers = {1};
    rig.prompter.onChoose = [&rig] { rig.now += 60; };
    rig.setup.causes[MODULE_VELMO] = "Server download error.";
    EXPECT_EQ(wxNO, rig.view.Ask("An error has occured loading the Velmo/OSD firmware.", "Retry?",
                                 wxYES_NO | wxCANCEL | wxICON_ERROR));
    rig.now += 2;
    rig.setup.results[MODULE_VELMO] = ModuleResult::Error;
    rig.view.EndStep();
    EXPECT_NE(std::string::npos, rig.out.Text().find("Velmo/OSD: Error (0 B in 0:02) - Server download error.\n"))
        << rig.out.Text();
}

TEST(FlashOutput, TheTerminalLineIsRedrawnButNeverOverAQuestion)
{
    Capture out, err;
    CFlashOutput output(CFlashOutput::Mode::Terminal, out.file, err.file);
    output.Progress("Main: Loading  10%", false);
    output.Progress("Main: Loading  20%", false);
    EXPECT_EQ("\r\033[KMain: Loading  10%\r\033[KMain: Loading  20%", out.Text());

    output.Prompt("Stop now? ");
    output.Progress("Main: Loading  30%", false);
    EXPECT_EQ("\r\033[KMain: Loading  10%\r\033[KMain: Loading  20%\r\033[KStop now? ", out.Text());
    output.EndPrompt();
    output.Progress("Main: Loading  40%", false);
    output.EndProgress("Main: Program OK");
    EXPECT_EQ("\r\033[KMain: Loading  10%\r\033[KMain: Loading  20%\r\033[KStop now? \r\033[KMain: Loading  40%"
              "\r\033[KMain: Program OK\n",
              out.Text());

    // Longer than the terminal (80 columns when it cannot say): cut, so
    // that it does not wrap and the carriage return still redraws it all.
    output.Progress(std::string(200, 'x'), false);
    EXPECT_NE(std::string::npos, out.Text().find(std::string(76, 'x') + "..."));
    EXPECT_EQ(std::string::npos, out.Text().find(std::string(77, 'x')));
}

TEST(FlashOutput, PlainLinesOnlyWhenAskedFor)
{
    Capture out, err;
    CFlashOutput output(CFlashOutput::Mode::Plain, out.file, err.file);
    output.Progress("Main: Loading   5%", false);
    output.Progress("Main: Loading  10%", true);
    output.Say("said");
    output.Warn("warned");
    EXPECT_EQ("Main: Loading  10%\nsaid\n", out.Text());
    EXPECT_EQ("warned\n", err.Text());
}

} // namespace
