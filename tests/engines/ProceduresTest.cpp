// The procedures every engine shares, against a scripted far end: the
// sliding window, checksum replies, big-endian writes, the loader download
// and the attempt loop with its three answers.
#include "EngineKit.h"

#include "engines/UpgradeEngine.h"

#include <wx/defs.h>

#include <functional>
#include <thread>

using namespace enginetest;

namespace {

// An engine whose attempt is whatever the test says.
class ScriptedEngine : public CUpgradeEngine
{
public:
    bool DoUpgrade() override
    {
        ++attempts;
        return attempt ? attempt() : false;
    }

    std::function<bool()> attempt;
    int attempts = 0;
};

class Procedures : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOk()) << pty.GetError();
        rig.OpenPort(pty.GetSlavePath(), 115200);
    }

    // Everything the host writes within ms (as the far end reads it).
    std::string Received(size_t atLeast, unsigned ms = 2000)
    {
        std::string got(atLeast, '\0');
        got.resize(pty.Read(&got[0], atLeast, ms));
        return got;
    }
    // The host waits for us, having sent no more than we have read.
    ::testing::AssertionResult HostWaits() { return WaitsHavingSentNoMore(*rig.setup.port, pty); }
    void Send(const std::string& bytes) { ASSERT_TRUE(pty.Write(bytes.data(), bytes.size())); }

    CPty pty;
    EngineRig<ScriptedEngine> rig;
};

// Every attempt ends with a break: a pseudo-terminal's far end cannot see
// one, so the port counts what it sent. A port that refuses a break says so
// in the log.
TEST_F(Procedures, EveryAttemptEndsWithABreak)
{
    rig.step.attempt = [] { return true; };
    rig.step.RunUpgrade("UART", STEP_NEXT);
    EXPECT_EQ(rig.setup.port->BreaksSent(), 1u);
    EXPECT_FALSE(rig.log.HasPrefix("no break sent"));

    rig.setup.port->Close();
    rig.step.EndUpgrade();
    EXPECT_EQ(rig.setup.port->BreaksSent(), 1u);
    EXPECT_TRUE(rig.log.Has("no break sent on " + pty.GetSlavePath() + ": the port is not open"));
}

TEST_F(Procedures, SendBlocksKeepsAtMostTheWindowUnacknowledged)
{
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    bool result = false;
    std::thread host([&] { result = rig.step.SendBlocks(data.data(), data.size(), 256, 512, 2000); });

    // Two blocks of 256, then the host waits for an "OK" before each further
    // block, and for both outstanding ones at the end.
    std::string wire = Received(512);
    EXPECT_EQ(wire.size(), 512u);
    EXPECT_TRUE(HostWaits());
    Send("OK");
    std::string third = Received(256);
    EXPECT_EQ(third.size(), 256u);
    EXPECT_TRUE(HostWaits());
    Send("OK");
    std::string fourth = Received(232);
    EXPECT_EQ(fourth.size(), 232u);
    EXPECT_TRUE(HostWaits());
    Send("OKOK");
    host.join();

    EXPECT_TRUE(result);
    EXPECT_EQ(Bytes(wire.data(), wire.size()) == std::vector<uint8_t>(data.begin(), data.begin() + 512), true);
    EXPECT_EQ(third + fourth, std::string(data.begin() + 512, data.end()));
    EXPECT_EQ(rig.view.gauge, (std::vector<int>{0, 25, 51, 76}));
}

TEST_F(Procedures, SendBlocksOfNothingSendsAndReadsNothing)
{
    Send("OK"); // must stay unread
    EXPECT_TRUE(rig.step.SendBlocks(nullptr, 0, 256, 512, 500));
    char c;
    EXPECT_EQ(pty.Read(&c, 1, 0), 0u); // the call has returned: nothing was sent
    EXPECT_TRUE(rig.setup.port->Expect("OK", 2, 1000));
    EXPECT_TRUE(rig.view.gauge.empty());
}

TEST_F(Procedures, SendBlocksFailsAtTheFirstMissingOrWrongAcknowledgement)
{
    const struct
    {
        const char* reply; // to the first block; then the host must give up
    } cases[] = {{""}, {"NO"}, {"O"}};
    std::vector<uint8_t> data(300, 0x55);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("reply \"") + c.reply + "\"");
        bool result = true;
        std::thread host([&] { result = rig.step.SendBlocks(data.data(), data.size(), 256, 256, 400); });
        Received(256);
        Send(c.reply);
        host.join();
        EXPECT_FALSE(result);
        Received(64, 100); // whatever the host sent past the failure
    }
}

TEST_F(Procedures, ChecksumRepliesAreBigEndianAndAShortOneTimesOut)
{
    Send(std::string("\xCB\xF4\x39\x26", 4));
    EXPECT_TRUE(rig.step.VerifyChecksum(0xCBF43926, 1000));
    EXPECT_FALSE(rig.log.Has("timeout reading checksum"));

    Send(std::string("\xCB\xF4\x39\x27", 4));
    EXPECT_FALSE(rig.step.VerifyChecksum(0xCBF43926, 1000)); // a wrong value is no time-out
    EXPECT_FALSE(rig.log.Has("timeout reading checksum"));

    Send(std::string("\xCB\xF4\x39", 3));
    EXPECT_FALSE(rig.step.VerifyChecksum(0xCBF43926, 400));
    EXPECT_TRUE(rig.log.Has("timeout reading checksum"));

    uint32_t value = 7;
    Send(std::string("\x12\x34", 2));
    EXPECT_FALSE(rig.step.ReadChecksum(value, 400));
    EXPECT_EQ(value, 7u);
    Send(std::string("\x00\x01\x1F\x40", 4));
    EXPECT_TRUE(rig.step.ReadChecksum(value, 1000));
    EXPECT_EQ(value, 73536u);
}

TEST_F(Procedures, WordsGoOutMostSignificantByteFirst)
{
    EXPECT_TRUE(rig.step.WriteWord32(73536));
    EXPECT_EQ(Received(4), std::string("\x00\x01\x1F\x40", 4));
    EXPECT_TRUE(rig.step.WriteWord16(0xDA39));
    EXPECT_EQ(Received(2), std::string("\xDA\x39", 2));
}

TEST_F(Procedures, LoaderFollowsTheUnitsOkAndItsAnnouncementEndsTheDownload)
{
    const std::vector<uint8_t> loader(2321, 0xA5);
    bool result = false;
    std::thread host(
        [&] { result = rig.step.DownloadBootLoader(loader.data(), loader.size(), "^Main\\.Upgrade=DSP$"); });
    EXPECT_EQ(Received(19), "\rMain.Upgrade=Boot\r");
    EXPECT_TRUE(HostWaits()); // nothing before the unit's answer
    Send("Main.Upgrade=OK\r");
    EXPECT_EQ(Received(loader.size()), std::string(loader.begin(), loader.end()));
    Send("noise\rmain.upgrade=dsp\r"); // case is ignored
    host.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(rig.log.Has("download boot loader OK"));
}

TEST_F(Procedures, NoLoaderByteGoesToAUnitThatNeverTakesOne)
{
    const std::vector<uint8_t> loader(1695, 0xA5);
    EXPECT_FALSE(rig.step.DownloadBootLoader(loader.data(), loader.size(), "^Main\\.Upgrade=DX740$"));
    EXPECT_EQ(Received(64, 100), "\rMain.Upgrade=Boot\r");
    EXPECT_TRUE(rig.log.Has("download boot loader error"));
    EXPECT_FALSE(rig.log.Has("download boot loader OK"));
}

// Each failed attempt is followed by the question; the answer decides.
TEST_F(Procedures, TheAttemptLoopFollowsTheAnswers)
{
    const struct
    {
        const char* name;
        std::vector<int> answers;
        int successOnAttempt; // 0: never
        int target;
        int attempts;
        std::vector<std::string> logged;
    } cases[] = {
        {"skip", {wxNO}, 0, STEP_NEXT, 1, {"skip step selected"}},
        {"terminate", {wxCANCEL}, 0, STEP_FINISHED, 1, {"terminate selected"}},
        {"box closed counts as terminate", {wxOK}, 0, STEP_FINISHED, 1, {"terminate selected"}},
        {"retry, then success", {wxYES}, 2, STEP_NEXT, 2, {"retry selected"}},
        {"retry twice, then skip",
         {wxYES, wxYES, wxNO},
         0,
         STEP_NEXT,
         3,
         {"retry selected", "retry selected", "skip step selected"}},
        {"success at once", {}, 1, STEP_NEXT, 1, {}},
    };
    rig.setup.port.reset(); // each case opens the line afresh
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig<ScriptedEngine> run;
        run.OpenPort(pty.GetSlavePath(), 115200);
        run.view.answers.assign(c.answers.begin(), c.answers.end());
        run.step.attempt = [&] {
            // Every attempt starts from the beginning: the upgrade command.
            const uint8_t none = 0;
            run.step.DownloadBootLoader(&none, 1, "^Main\\.Upgrade=DSP$");
            return run.step.attempts == c.successOnAttempt;
        };
        run.step.RunUpgrade("DSP", STEP_NEXT);
        EXPECT_EQ(run.step.GetFinishTarget(), c.target);
        EXPECT_EQ(run.step.attempts, c.attempts);
        EXPECT_EQ(run.view.finished, 1);
        EXPECT_EQ(run.view.questions.size(), c.answers.size());
        for (const auto& q : run.view.questions)
        {
            EXPECT_NE(q.text.find("An error has occured loading the DSP firmware.  Do you want to retry?"),
                      std::string::npos);
            EXPECT_EQ(q.caption, "Firmware Load Error - Retry?");
            EXPECT_EQ(q.style, wxYES_NO | wxCANCEL | wxICON_ERROR);
        }
        EXPECT_TRUE(run.log.InOrder(c.logged));
        size_t commands = 0;
        for (std::string wire = Received(19 * c.attempts, 300); wire.find("Main.Upgrade=Boot") != std::string::npos;
             wire.erase(0, wire.find("Main.Upgrade=Boot") + 1))
            ++commands;
        EXPECT_EQ(commands, static_cast<size_t>(c.attempts));
        run.setup.port.reset();
    }
}

} // namespace
