// The command-line help window and the agreement window.
#include "GuiTest.h"

#include "gui/HelpDialog.h"
#include "gui/LicenseDialog.h"
#include "gui/Resources.h"
#include "gui/UpgradeDialog.h"
#include "firmware/EmbeddedBlocks.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

namespace {

// The help window as ShowModal sees it: its title and the option column.
class ExpectHelp : public wxExpectModalBase<wxDialog, ExpectHelp>
{
public:
    // options is owned by the test; OnInvoked appends each option name it finds to it.
    explicit ExpectHelp(std::vector<std::string>* options) : options(options) {}

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Command Line Options");
        EXPECT_EQ(dialog->GetParent(), nullptr);
        const auto texts = StaticTexts(dialog);
        // texts[0] is the heading, and after it option names and their descriptions alternate, so
        // the odd indices are the option names.
        for (size_t i = 1; i < texts.size(); i += 2)
            options->push_back(texts[i]);
        EXPECT_EQ(texts.at(0), "The valid command line options are as follows:");
        EXPECT_NE(dialog->FindWindow(wxID_OK), nullptr);
        return wxID_OK;
    }

private:
    std::vector<std::string>* options;
};

TEST(HelpWindow, WrongCommandLineShowsEveryListedOptionThenEnds)
{
    auto* wizard = new upgradeDialog(nullptr);
    std::vector<std::string> options;
    const wxString argv[] = {"qwj2-loader", "-h"};
    bool result = true;
    // result starts true so the check shows that ParseCommandLine set it to false after the help
    // box for "-h".
    wxTEST_DIALOG(result = wizard->setup.ParseCommandLine(wxArrayString(2, argv)), ExpectHelp(&options));
    EXPECT_FALSE(result);
    const std::vector<std::string> expected = {"-h",
                                               "-auto",
                                               "-model <model>",
                                               "-com <port>",
                                               "-mcu <file> [video config]",
                                               "-dsp <master file> [slave file]",
                                               "-dx740 <file>",
                                               "-kd510 <file>",
                                               "-kd550 <file>",
                                               "-kd560-mcu <file>",
                                               "-kd560-vxp <file> <file>",
                                               "-kd570 [mcu] [flash1] [flash2]",
                                               "-velmo",
                                               "-uart <file>",
                                               "-log-settings",
                                               "-fast",
                                               "-log-dir <folder>",
                                               "-trace <file>"};
    EXPECT_EQ(options, expected);
    wizard->Destroy();
    DeletePending();
}

TEST(HelpWindow, DescriptionsKeepTheirLineBreaks)
{
    wxDialog* help = CreateHelpDialog();
    const auto texts = StaticTexts(help);
    auto dsp = std::find(texts.begin(), texts.end(), "-dsp <master file> [slave file]");
    ASSERT_NE(dsp, texts.end());
    wxString description;
    // The label is read from the child itself, because StaticTexts turns line breaks into blanks
    // and would hide the "\n" being checked.
    for (wxWindow* child : help->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(child); t && t->GetLabel().StartsWith("Program DSP"))
            description = t->GetLabel();
    EXPECT_EQ(description, "Program DSP board from file(s).\n<master file> can be \"NULL\" to only program "
                           "slave DSP.");
    help->Destroy();
    DeletePending();
}

TEST(Agreement, DisagreeIsTheDefaultAndEnterDeclines)
{
    LicenseDialog agreement(nullptr);
    EXPECT_EQ(agreement.GetTitle(), "License Agreement");
    EXPECT_EQ(agreement.agreeButton->GetId(), wxID_OK);
    EXPECT_EQ(agreement.disagreeButton->GetId(), wxID_CANCEL);
    // Disagree is the default item, which is why Enter declines.
    EXPECT_EQ(agreement.GetDefaultItem(), agreement.disagreeButton);
    agreement.html->SetPage(GetAgreementHtml());
    agreement.html->SetFocus();

    // Enter in the text, while the real modal loop runs; the timer only ends
    // a test that would otherwise wait for ever.
    agreement.CallAfter([&] {
        // Sent as a char-hook event from the html window; CallAfter runs it from inside the modal
        // loop that ShowModal starts below.
        wxKeyEvent enter(wxEVT_CHAR_HOOK);
        enter.m_keyCode = WXK_RETURN;
        enter.SetEventObject(agreement.html);
        agreement.html->GetEventHandler()->ProcessEvent(enter);
    });
    wxTimer guard;
    // Ends the loop with wxID_ABORT, so a missed Enter fails the check instead of hanging.
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { agreement.EndModal(wxID_ABORT); });
    guard.StartOnce(10000);
    // wxID_CANCEL is the disagree button's id.
    EXPECT_EQ(agreement.ShowModal(), wxID_CANCEL);
}

TEST(Agreement, TextHasABoldCentredTitleAndWarnsInATestBuild)
{
    const wxString html = GetAgreementHtml();
    EXPECT_TRUE(html.Contains("<center><b>"));
    EXPECT_GT(html.length(), 3000u);
    // The "TEST BUILD" mark must appear in both the agreement text and the wizard's title exactly
    // when AnyStandInBlocks returns true.
    const bool testBuild = AnyStandInBlocks();
    EXPECT_EQ(html.Contains("TEST BUILD"), testBuild);
    auto* wizard = new upgradeDialog(nullptr);
    EXPECT_TRUE(wizard->GetTitle().StartsWith("QWJ2 Firmware Loader"));
    EXPECT_EQ(wizard->GetTitle().Contains("TEST BUILD"), testBuild);
    wizard->Destroy();
    DeletePending();
}

} // namespace
