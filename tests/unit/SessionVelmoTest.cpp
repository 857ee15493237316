// The network module's loader: after 0x00 0x03 it asks for the model and
// the tag, then reports its upgrade in status lines. The host is the
// network engine, with a user who presses Start at once.
#include "SessionTestKit.h"

#include "engines/VelmoStep.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeVelmoStep>;

vu::UnitOptions Unit()
{
    vu::UnitOptions o = UnitWithBuild("R440_HX21_DAB");
    o.versions["Velmo.Version"] = "v3.6.1";
    return o;
}

void UseModule(Rig& rig)
{
    rig.setup.plan.selected[MODULE_VELMO] = true;
    enginetest::PressStartWhenOffered(rig);
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One upgrade with the unit's fault (none: a stick in the module): both
// questions asked and answered, what the page showed about the source, and
// the tag the unit reports afterwards.
void ExpectUpgrade(const char* fault, const std::vector<std::string>& shown)
{
    Rig rig;
    vu::UnitOptions o = Unit();
    o.traceFile = rig.unitState.File("trace.txt");
    if (fault)
        o.faults.items[fault] = -1;
    rig.StartUnit(o);
    UseModule(rig);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.InOrder(shown));
    EXPECT_TRUE(BackInNormalOperation(rig));
    const std::string asked = Text(enginetest::TraceBytes(o.traceFile, "U>H"));
    const std::string told = Text(enginetest::TraceBytes(o.traceFile, "H>U"));
    EXPECT_NE(asked.find("Main.Model?"), std::string::npos);
    EXPECT_NE(asked.find("Velmo.Status=S2,-1"), std::string::npos);
    EXPECT_NE(told.find("Main.Model=R440"), std::string::npos);
    EXPECT_NE(told.find("Tag=3.6.2"), std::string::npos);
    EXPECT_EQ("v3.6.2", rig.unit->Memory().versions.at("Velmo.Version"));
}

TEST(SessionVelmo, UpgradeFromTheStickReportsTheTaggedVersion)
{
    ExpectUpgrade(nullptr, {"USB Image found.", "Upgrade started."});
}

TEST(SessionVelmo, WithoutAStickTheServerIsUsed)
{
    ExpectUpgrade("velmo-no-usb", {"USB Image not found.", "Attempting to connect to Internet.", "Upgrade started."});
}

void VersionUnchanged(Rig& rig)
{
    EXPECT_EQ("v3.6.1", rig.unit->Memory().versions.at("Velmo.Version"));
}

class SessionVelmoFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionVelmoFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeVelmoStep>(GetParam(), MODULE_VELMO, Unit(), UseModule, nullptr, VersionUnchanged);
}

const FaultCase kVelmoFaults[] = {
    {"silent-loader", 2187, "download boot loader error"},
    {"velmo-server-error", 3, "Error connecting to upgrade server."},
    {"velmo-error", 12, "Error 12", "Upgrade started."},
    {"velmo-error", -1, "Server download error.", "Upgrade started."},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionVelmoFaults, ::testing::ValuesIn(kVelmoFaults), CaseName);

// A module that says nothing after the start code: only the user's Cancel
// ends the attempt, and the unit keeps its version.
TEST(SessionVelmo, ASilentModuleIsLeftByCancel)
{
    Rig rig;
    vu::UnitOptions o = Unit();
    o.faults.items["velmo-silent"] = -1;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_VELMO] = true;
    rig.view.answers = {wxNO};
    const int target = enginetest::RunAndCancelAfter(rig, 1000);
    EXPECT_EQ(target, STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VELMO], ModuleResult::Error);
    EXPECT_TRUE(rig.log.InOrder({"download boot loader OK", "skip step selected"}));
    EXPECT_FALSE(rig.log.HasPrefix("USB Image"));
    EXPECT_TRUE(BackInNormalOperation(rig));
    VersionUnchanged(rig);
}

} // namespace
