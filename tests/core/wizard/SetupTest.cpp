// Reset clears one pass over the unit and keeps what the command line set.
#include "ResultPrint.h"

#include "core/UpgradeSetup.h"

#include <gtest/gtest.h>

// Every field one pass over the unit fills is set, along with every command-line option, so that
// one Reset call can be checked against both sides: the pass is wiped and the options survive.
TEST(UpgradeSetup, ResetClearsThePassAndKeepsTheCommandLine)
{
    CUpgradeSetup setup;
    setup.options.autoMode = setup.options.fast = setup.options.fromFiles = setup.options.keepUnitConfig = true;
    setup.options.pages = 7;
    setup.options.forcedModel = "R420";
    setup.options.portOption = "/dev/ttyUSB1";
    // The port name sits beside the detection results in found, yet it must survive Reset as the
    // options do, while the unit mode and build beside it are cleared.
    setup.found.portName = "/dev/ttyUSB1";
    setup.found.unitMode = UNIT_RECOVERY;
    setup.plan.configChanged = setup.mainLoaded = true;
    setup.found.unitBuild.model = "R420";
    setup.plan.targetBuild.hardwareConfig = 0x1234;
    // The settings get a key that no default holds. Values must then equal a freshly reset
    // CUnitSettings, which proves the stray key is gone, and extras must end up empty.
    setup.settings.values["Test.NotASetting"] = "1";
    setup.settings.extras["Terminal.Line"] = "x";
    // Each module index below MODULE_COUNT is filled, so no slot of the selection, result or cause
    // arrays can escape the clearing.
    for (int i = 0; i < MODULE_COUNT; ++i)
    {
        setup.plan.selected[i] = true;
        setup.results[i] = ModuleResult::ProgramError;
        setup.causes[i] = "download boot loader error";
    }

    setup.Reset();

    EXPECT_EQ(setup.found.unitMode, UNIT_NORMAL);
    EXPECT_FALSE(setup.plan.configChanged);
    EXPECT_FALSE(setup.mainLoaded);
    EXPECT_TRUE(setup.found.unitBuild.model.empty());
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0u);
    // The expected values come from CUnitSettings' own Reset rather than a written list, so the
    // test follows any change to the defaults.
    CUnitSettings defaults;
    defaults.Reset();
    EXPECT_TRUE(setup.settings.values == defaults.values);
    EXPECT_TRUE(setup.settings.extras.empty());
    for (int i = 0; i < MODULE_COUNT; ++i)
    {
        EXPECT_FALSE(setup.plan.selected[i]);
        EXPECT_EQ(setup.results[i], ModuleResult::None);
        EXPECT_TRUE(setup.causes[i].empty());
    }
    EXPECT_TRUE(setup.options.autoMode && setup.options.fast && setup.options.fromFiles &&
                setup.options.keepUnitConfig);
    EXPECT_EQ(setup.options.pages, 7);
    EXPECT_EQ(setup.options.forcedModel, "R420");
    EXPECT_EQ(setup.options.portOption, "/dev/ttyUSB1");
    EXPECT_EQ(setup.found.portName, "/dev/ttyUSB1");
}

// The words are what the summary page, the log's "result" lines and the
// JSON "result" field carry; scripts match them.
TEST(UpgradeSetup, ResultsHaveTheirOwnWordsAndOnlyProgramOkCounts)
{
    const struct
    {
        ModuleResult result;
        const char* text;
    } cases[] = {
        {ModuleResult::None, ""},
        {ModuleResult::ProgramOk, "Program OK"},
        {ModuleResult::Error, "Error"},
        {ModuleResult::ProgramError, "Program Error"},
        {ModuleResult::ChecksumError, "Checksum Error"},
        {ModuleResult::EraseError, "Erase Error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResultText(c.result), c.text);
        // A fresh setup is used for each case. With nothing selected, AllSelectedProgrammed is
        // true because there is nothing to fail.
        CUpgradeSetup setup;
        EXPECT_TRUE(setup.AllSelectedProgrammed()); // nothing selected
        // Main is pinned at ProgramOk, so DSP's result alone decides. For example, ChecksumError
        // there makes the whole check false.
        setup.plan.selected[MODULE_MAIN] = setup.plan.selected[MODULE_DSP] = true;
        setup.results[MODULE_MAIN] = ModuleResult::ProgramOk;
        setup.results[MODULE_DSP] = c.result;
        EXPECT_EQ(setup.AllSelectedProgrammed(), c.result == ModuleResult::ProgramOk);
    }
}
