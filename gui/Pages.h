// The pages of the COM port, hardware, component and resume steps. They read the
// setup record when built; their steps read them back on Next.
#pragma once

#include <vector>

#include "core/UpgradeSetup.h"

#include <wx/panel.h>

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxCommandEvent;
class wxRadioButton;
class wxStaticText;

class ComPortPanel : public wxPanel
{
public:
    ComPortPanel(wxWindow* parent, CUpgradeSetup* setup);

    wxStaticText* message;
    wxStaticText* portLabel;
    wxComboBox* portField; // "Auto Detect", then the ports
    CUpgradeSetup* setup;

private:
    wxDECLARE_CLASS(ComPortPanel);
    wxDECLARE_EVENT_TABLE();
};

class SelectHardwarePanel : public wxPanel
{
public:
    SelectHardwarePanel(wxWindow* parent, CUpgradeSetup* setup);

    // The option index behind a choice's selected item, -1 when none.
    static int SelectedOption(const wxChoice* choice);

    wxStaticText* message;
    wxStaticText* modelText;
    wxChoice* modelChoice;
    wxStaticText* revisionText;
    wxChoice* revisionChoice;
    wxStaticText* dspText;
    wxChoice* dspChoice;
    wxStaticText* videoText;
    wxChoice* videoChoice;
    wxStaticText* tunerText;
    wxChoice* tunerChoice;
    wxStaticText* audioText;
    wxChoice* audioChoice;
    CUpgradeSetup* setup;

private:
    void OnModelChanged(wxCommandEvent& event);
    void OnRevisionChanged(wxCommandEvent& event);
};

class SelectUpgradePanel : public wxPanel
{
public:
    // noMainImage: the page only says that no main controller firmware fits
    // the chosen hardware.
    SelectUpgradePanel(wxWindow* parent, CUpgradeSetup* setup, bool noMainImage = false);

    // Whether row module is shown and ticked.
    bool IsLoadChecked(int module) const;

    wxStaticText* message;
    wxStaticText* headers[4];
    wxStaticText* names[MODULE_COUNT];
    wxStaticText* detected[MODULE_COUNT];
    wxStaticText* latest[MODULE_COUNT];
    wxCheckBox* load[MODULE_COUNT];
    wxStaticText* footnote;
    CUpgradeSetup* setup;
};

class ResumePanel : public wxPanel
{
public:
    ResumePanel(wxWindow* parent, CUpgradeSetup* setup);

    wxStaticText* message;
    // One per upgrade offered: the unit's own, or, for a unit that shows no
    // serial number, each of this computer's for the person to choose.
    std::vector<wxRadioButton*> finish;
    wxRadioButton* later;
    CUpgradeSetup* setup;
    // The offer chosen, or -1 to leave it for the next time.
    int Chosen() const;
};
