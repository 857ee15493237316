// A main-controller upgrade left unfinished, as a run cut short leaves it:
// the settings file and the journal beside it, reached as far as the test
// says.
#pragma once

#include "settings/SettingsFile.h"
#include "settings/UpgradeJournal.h"

#include <gtest/gtest.h>

#include <vector>

struct LeftUpgrade
{
    wxString serial = "QWJ2004711";
    wxString model = "R430";
    wxString build = "R430_HX21_XM";
    wxString config = "00000000";
    wxString port;
    wxDateTime started = wxDateTime::Now();
    std::vector<JournalStep> steps = {JournalStep::SettingsSaved};
};

// Writes settings to folder/<serial>-<date>-<time>.txt and the journal beside
// it; the journal as written.
inline CJournal LeaveUpgrade(const wxString& folder, const CUnitSettings& settings, const LeftUpgrade& left)
{
    CJournal journal;
    journal.started = left.started;
    journal.settingsFile = folder + "/" + SettingsBackupName(left.serial, left.started);
    EXPECT_TRUE(SaveSettingsFile(settings, {left.model, left.serial, "v2.10"}, journal.settingsFile));
    journal.path = JournalPathFor(journal.settingsFile);
    journal.serial = left.serial;
    journal.model = left.model;
    journal.build = left.build;
    journal.config = left.config;
    journal.port = left.port;
    journal.fromVersion = "v2.10";
    journal.toVersion = "v2.14";
    EXPECT_TRUE(journal.Create(left.steps.at(0)));
    for (size_t i = 1; i < left.steps.size(); ++i)
        EXPECT_TRUE(journal.Append(left.steps[i]));
    return journal;
}
