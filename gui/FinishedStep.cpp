// Step 18: the summary of the pass. Always needed, so every pass ends here.
#include "gui/WizardSteps.h"
#include "gui/App.h"
#include "gui/UpgradeDialog.h"
#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "core/Resume.h"

#include <wx/artprov.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

// Builds the closing summary page of a pass. CreatePanel picks a headline from the unit's mode and
// the module selection, then appends whichever of these apply: a settings notice, the finished
// text, a journal warning, the restart hint and the file locations. AddResults fills a grid from
// setup->results and setup->causes, and AddFiles names the log and the settings backup. In a run
// from files with the fast option, the page also sets the process exit status and closes its
// parent once it has been shown. Previous always leads back to the welcome step.
class CFinishedStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        // noneSelected stays true only while every entry of plan.selected is false, so an empty
        // selection list also counts as none selected.
        bool noneSelected = true;
        for (bool s : setup->plan.selected)
            noneSelected = noneSelected && !s;
        auto* page =
            new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
        // The page is left hidden after creation, and showing it is left to the caller.
        page->Hide();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Wrap width is the parent's client width less 30 pixels; a parent only 20 pixels wide
        // gives -10, and addText then leaves the text unwrapped.
        const int wrap = parent->GetClientSize().x - 30;
        // Each control is a child of page but goes into whichever sizer is passed, so one helper
        // fills both the vertical sizer and the results grid. It returns the control so that
        // callers can restyle it.
        auto addText = [page, wrap](wxSizer* to, const wxString& text) {
            auto* control = new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
            if (wrap > 0)
                control->Wrap(wrap);
            to->Add(control, 0, wxALL, 5);
            return control;
        };

        // For a unit not in normal mode, the headline depends only on whether the main firmware
        // loaded, and no results table is shown.
        if (setup->found.unitMode != UNIT_NORMAL)
        {
            addText(sizer, setup->mainLoaded ? _("Main firmware recovered successfully.  Please restart the "
                                                 "process to load firmware for the other modules.")
                                             : _("A problem was encountered while attempting to recover the "
                                                 "unit."));
        }
        else if (noneSelected)
        {
            addText(sizer, _("No modules were selected to load."));
            wxLogMessage("summary: no modules were selected");
        }
        else
        {
            addText(sizer, _("Summary of results:"));
            sizer->AddSpacer(10);
            // AddResults gets addText, so the grid's texts wrap at the same width as the rest of
            // the page.
            AddResults(page, sizer, addText);
        }
        // An unrestored backup is named here through SettingsLeftText, and a restored one by
        // AddFiles, so the backup path appears exactly once.
        if (!setup->settingsBackup.empty() && !setup->settingsRestored)
        {
            sizer->AddSpacer(10);
            addText(sizer, SettingsLeftText(setup->settingsBackup));
        }
        // An empty FinishedText adds neither spacer nor text.
        if (const wxString finished = FinishedText(*setup); !finished.empty())
        {
            sizer->AddSpacer(10);
            addText(sizer, finished);
        }
        if (!setup->journalNotWritten.empty())
        {
            sizer->AddSpacer(10);
            addText(sizer, wxString::Format(_("The upgrade's journal could not be written (%s): the next run cannot "
                                              "tell how far this one got. Make the settings folder writable and "
                                              "check the unit's settings."),
                                            setup->journalNotWritten));
        }
        sizer->AddSpacer(10);
        addText(sizer, _("Press Previous to restart or Exit to close the program."));
        AddFiles(sizer, addText);
        page->SetSizer(sizer);

        if (setup->options.fromFiles && setup->options.fast)
        {
            // A script reads the outcome from the exit status.
            const bool allOk = setup->AllSelectedProgrammed() && setup->journalNotWritten.empty();
            upgradeApp::runStatus = allOk ? EXIT_STATUS_OK : EXIT_STATUS_MODULE_FAILED;
            wxLogMessage("closing after the summary: %s", allOk ? "every module programmed" : "a module failed");
            // Handled after the page is shown; the last page closes without
            // a question, so the program ends.
            parent->CallAfter([parent] { parent->Close(); });
        }
        return page;
    }

    // The table of results: a mark, the module, its result text and, for a
    // failure, the log line that said what failed. A failed row is marked
    // and coloured apart from a programmed one.
    template <class AddText>
    void AddResults(wxWindow* page, wxSizer* sizer, AddText addText)
    {
        const wxFont bold(wxFontInfo().Family(wxFONTFAMILY_SWISS).Bold());
        bool anyCause = false;
        for (const wxString& cause : setup->causes)
            anyCause = anyCause || !cause.empty();
        // There are four columns only when at least one module has a non-empty cause. The leading
        // spacer sits over the icon column, so the headings line up with the module and result
        // cells.
        auto* grid = new wxFlexGridSizer(anyCause ? 4 : 3);
        grid->AddSpacer(0);
        addText(grid, _("Module"))->SetFont(bold);
        addText(grid, _("Result"))->SetFont(bold);
        if (anyCause)
            addText(grid, _("What failed"))->SetFont(bold);
        const wxSize iconSize = wxArtProvider::GetSizeHint(wxART_MENU);
        for (int module = 0; module < MODULE_COUNT; ++module)
        {
            const ModuleResult outcome = setup->results[module];
            // Modules with no result get no row, so the table lists only the modules that have a
            // result.
            if (outcome == ModuleResult::None)
                continue;
            const wxString result = ResultText(outcome);
            const bool ok = Programmed(outcome);
            // The icon's window name differs by outcome, "resultOk" or "resultFailed", as do its
            // tick or error image.
            grid->Add(new wxStaticBitmap(
                          page, wxID_ANY,
                          wxArtProvider::GetBitmapBundle(ok ? wxART_TICK_MARK : wxART_ERROR, wxART_MENU, iconSize),
                          wxDefaultPosition, wxDefaultSize, 0, ok ? "resultOk" : "resultFailed"),
                      0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            addText(grid, setup->plan.targetBuild.GetModuleName(module));
            wxStaticText* shown = addText(grid, result);
            if (!ok)
            {
                shown->SetFont(bold);
                shown->SetForegroundColour(*wxRED);
            }
            if (anyCause)
                addText(grid, ok ? wxString() : setup->causes[module]);
            // Each row shown is also written to the log with the module name and the result text.
            wxLogMessage("result %s: %s", setup->plan.targetBuild.GetModuleName(module), result);
        }
        sizer->Add(grid);
    }

    // Where the run left what a technician may need: the log, and the user
    // settings read before the main controller's upgrade (settings not
    // written back are named above, with the command that does it).
    template <class AddText>
    void AddFiles(wxSizer* sizer, AddText addText)
    {
        // With no log file path set, the log line is left out.
        if (!setup->logFile.empty())
            addText(sizer, wxString::Format(_("The log of this run is in %s."), setup->logFile));
        if (!setup->settingsBackup.empty() && setup->settingsRestored)
            addText(sizer, wxString::Format(_("The user settings read before the main controller's upgrade are "
                                              "in %s."),
                                            setup->settingsBackup));
    }

    bool CanGoPrevious() override { return true; }
    // Going back from the summary restarts at the welcome step rather than at the step before.
    int GetPreviousStep() override { return STEP_WELCOME; }
};

// Factory that hands the step to the caller as a CUpgradeStep owned by a unique_ptr.
std::unique_ptr<CUpgradeStep> MakeFinishedStep()
{
    return std::make_unique<CFinishedStep>();
}
