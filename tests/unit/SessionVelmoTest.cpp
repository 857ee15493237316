// The network module's loader: after 0x00 0x03 it asks for the model and
// the tag, then reports its upgrade in status lines.
#include "SessionTestKit.h"

#include <regex>

using namespace vutest;

namespace {

constexpr size_t kVelmoLoader = 2187;

// The network step's side: answers the questions, follows the status lines
// and notes what it would show ("usb found", "usb not found", "started").
std::string RunHost(UnitRig& rig, std::vector<std::string>& shown)
{
    if (!rig.Announced("Main.Upgrade=Velmo"))
        return "download boot loader error";
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the host's 5 s, scaled
    const uint8_t start[2] = {0x00, 0x03};
    rig.port.Write(start, 2);
    const std::regex status("^Velmo.Status=S([12]),([0-9]*),([0-9]*),([0-9]*),([0-9]*)");
    for (;;) {
        wxString text;
        if (!rig.port.ReadLine(text, kReplyMs, 100))
            return "no status";
        const std::string line = text.ToStdString();
        std::smatch m;
        if (line == "Main.Model?") {
            rig.port.SendCommand("Main.Model=R430");
            shown.push_back("model asked");
        } else if (line == "Velmo.Status=S2,-1") {
            rig.port.SendCommand("Tag=3.6.2");
            shown.push_back("tag asked");
        } else if (std::regex_search(line, m, status)) {
            auto n = [&](int i) { return m[i].length() ? std::stoi(m[i]) : 0; };
            int k = n(1), a = n(2), b = n(3), c = n(4), e = n(5);
            if (k == 1) {
                if (e == 8)
                    shown.push_back("usb not found");
                else if (c == 100 && b == 2)
                    shown.push_back("usb found");
                else if (e != 0)
                    return "Error connecting to upgrade server.";
            } else if (e != 0)
                return "error " + std::to_string(e);
            else if (a == 1 && b == 1)
                shown.push_back("started");
            else if (c == 100 && a == b)
                return "ok";
        }
    }
}

TEST(SessionVelmo, UpgradeFromTheStickReportsTheTaggedVersion)
{
    UnitRig rig;
    std::vector<std::string> shown;
    ASSERT_TRUE(rig.Start(kVelmoLoader));
    EXPECT_EQ("ok", RunHost(rig, shown));
    EXPECT_EQ((std::vector<std::string>{"model asked", "tag asked", "usb found", "started"}), shown);
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ("v3.6.2", rig.memory.versions["Velmo.Version"]);
}

TEST(SessionVelmo, WithoutAStickTheServerIsUsed)
{
    UnitRig rig;
    rig.Fault("velmo-no-usb");
    std::vector<std::string> shown;
    ASSERT_TRUE(rig.Start(kVelmoLoader));
    EXPECT_EQ("ok", RunHost(rig, shown));
    EXPECT_EQ((std::vector<std::string>{"model asked", "tag asked", "usb not found", "started"}), shown);
    EXPECT_TRUE(rig.Finished());
}

class SessionVelmoFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionVelmoFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    std::vector<std::string> shown;
    CheckFaultCase(rig, GetParam(), kVelmoLoader, [&](UnitRig& r) { return RunHost(r, shown); });
    EXPECT_EQ(rig.before.versions["Velmo.Version"], rig.memory.versions["Velmo.Version"]);
}

const FaultCase kVelmoFaults[] = {
    {"silent-loader", 2187, "download boot loader error"},
    {"velmo-server-error", 3, "Error connecting to upgrade server."},
    {"velmo-error", 12, "error 12"},
    {"velmo-error", -1, "error 1"},
    {"velmo-silent", -1, "no status"}, // what the user cancels
};
INSTANTIATE_TEST_SUITE_P(Table, SessionVelmoFaults, ::testing::ValuesIn(kVelmoFaults), CaseName);

} // namespace
