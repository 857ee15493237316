// The byte layer of CComPort over a real pseudo-terminal.
#include "OutcomeChecks.h"
#include "PortFlags.h"
#include "PtyPeer.h"

#include <cerrno>
#include <memory>
#include <numeric>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct ReadCase
{
    const char* name;
    std::string buffered;         // waiting before the read starts
    std::vector<PeerStep> script; // arriving while it runs
    size_t count;
    unsigned timeoutMs;
    bool ok;
    size_t received;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadTimeout : public PtyLink, public ::testing::WithParamInterface<ReadCase>
{};

TEST_P(ReadTimeout, ReturnsWhatArrivedWithinTheTotalTimeOut)
{
    const ReadCase& c = GetParam();
    if (!c.buffered.empty())
        SendBuffered(c.buffered);
    Play(c.script);
    std::vector<uint8_t> buf(c.count);
    size_t received = 999;
    auto start = Clock::now();
    EXPECT_EQ(c.ok, port.Read(buf.data(), c.count, &received, c.timeoutMs));
    long took = MsSince(start);
    EXPECT_EQ(c.received, received);
    if (!c.ok)
    { // a failed read waited for its whole time-out (how much longer is the
        // machine's business, and a benchmark's)
        EXPECT_GE(took, static_cast<long>(c.timeoutMs) - 20);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTimeout,
    ::testing::Values(ReadCase{"partial_data_times_out", "", {{0, "ab"}}, 256, 1000, false, 2},
                      ReadCase{"nothing_with_zero_time_out", "", {}, 1, 0, false, 0},
                      ReadCase{"buffered_with_zero_time_out", "xyz", {}, 3, 0, true, 3},
                      ReadCase{"fewer_buffered_than_asked", "xy", {}, 8, 0, false, 2},
                      ReadCase{"bytes_arrive_in_pieces", "", {{30, "ab"}, {60, "cd"}}, 4, 1000, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtyLink, EveryByteValueCrossesUnchangedBothWays)
{
    // Raw mode: no CR/LF translation, no XON/XOFF, no signals, no stripping.
    std::string all(256, '\0');
    std::iota(all.begin(), all.end(), '\0');

    ASSERT_TRUE(port.Write(all.data(), all.size()));
    EXPECT_EQ(all, FromHost(all.size()));

    Play({{0, all}});
    std::string got(all.size(), '\0');
    size_t received = 0;
    EXPECT_TRUE(port.Read(&got[0], got.size(), &received, 1000));
    EXPECT_EQ(all, got);
}

TEST_F(PtyLink, PurgeDropsWhatWasReceived)
{
    SendBuffered("stale reply");
    ASSERT_TRUE(port.Purge());
    uint8_t b;
    size_t received = 9;
    EXPECT_FALSE(port.Read(&b, 1, &received, 0));
    EXPECT_EQ(0u, received);
}

TEST_F(PtyLink, LineIsFreshRaw8N1AtTheRequestedSpeed)
{
    port.Close();
    // Leave the kind of setting a previous user might: cooked, 7E2, flow
    // control. Open must not build on it.
    int fd = open(pty.GetSlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios junk{};
    ASSERT_EQ(0, tcgetattr(fd, &junk));
    junk.c_cflag = (junk.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    junk.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    junk.c_lflag |= ICANON | ECHO | ISIG;
    junk.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &junk));
    close(fd);

    ASSERT_TRUE(Holds(port.Open(pty.GetSlavePath(), 9600)));
    termios t{};
    ASSERT_TRUE(pty.GetHostSettings(t));
    EXPECT_EQ(CS8, t.c_cflag & CSIZE);
    EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_EQ(tcflag_t(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | INLCR | IGNCR));
    EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(0u, t.c_oflag & OPOST);
    EXPECT_EQ(9600u, pty.GetHostBaud());
}

TEST_F(PtyLink, SetBaudRateChangesOnlyTheSpeed)
{
    termios before{};
    ASSERT_TRUE(pty.GetHostSettings(before));
    ASSERT_TRUE(port.SetBaudRate(9600));
    EXPECT_EQ(9600u, pty.GetHostBaud());
    EXPECT_FALSE(port.SetBaudRate(12345)); // not a rate we offer
    EXPECT_EQ(9600u, pty.GetHostBaud());
    ASSERT_TRUE(port.SetBaudRate(115200));
    termios after{};
    ASSERT_TRUE(pty.GetHostSettings(after));
    EXPECT_EQ(115200u, pty.GetHostBaud());
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
}

TEST_F(PtyLink, SecondOpenerIsRefusedWhileThePortIsHeld)
{
    CComPort second;
    const qwj::Outcome refused = second.Open(pty.GetSlavePath(), 115200);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(EBUSY, second.GetOpenErrno());
    EXPECT_EQ("Device or resource busy", refused.Reason());
    // The refused opener must not lift the holder's claim on its way out.
    EXPECT_EQ(1, ExclusiveFlag(pty.GetSlavePath()));
    EXPECT_TRUE(port.IsOpen());

    port.Close();
    EXPECT_EQ(0, ExclusiveFlag(pty.GetSlavePath()));
    const qwj::Outcome opened = second.Open(pty.GetSlavePath(), 115200);
    ASSERT_TRUE(opened) << opened.Reason();
    EXPECT_TRUE(opened.Reason().empty());
}

// A process that ends without closing its ports (a signal, Exit while a
// worker runs) releases them first.
TEST_F(PtyLink, ReleasedForExitThePortIsOpenToTheNextRun)
{
    ASSERT_EQ(1, ExclusiveFlag(pty.GetSlavePath()));
    CComPort::ReleaseAllForExit();
    EXPECT_EQ(0, ExclusiveFlag(pty.GetSlavePath()));
    CComPort next; // its flock would fail while the old lock stood
    EXPECT_TRUE(Holds(next.Open(pty.GetSlavePath(), 115200)));
}

// The far end going away (the unit switched off, the cable or the adapter
// pulled) fails the operation at once, and the port remembers why.
TEST(ComPortGone, AHangUpFailsReadsAndWritesAtOnceWithItsReason)
{
    struct Case
    {
        const char* name;
        bool whileReading; // gone during a long read, else before the first operation
        bool writeFirst;
        const char* reason;
    };
    const Case cases[] = {
        {"during a read", true, false, "the line hung up"},
        {"before a read", false, false, "the line hung up"},
        {"before a write", false, true, "Input/output error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto far = std::make_unique<CPty>();
        CComPort port;
        ASSERT_TRUE(Holds(port.Open(far->GetSlavePath(), 115200)));
        uint8_t byte = 0;
        EXPECT_FALSE(port.Read(&byte, 1, nullptr, 20));
        EXPECT_FALSE(port.IsGone()) << "silence is not a loss";

        std::thread closer;
        if (c.whileReading)
            closer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                far.reset();
            });
        else
            far.reset();
        if (c.writeFirst)
            EXPECT_FALSE(port.WriteByte(0x00));
        else
            EXPECT_FALSE(port.Read(&byte, 1, nullptr, 10000));
        if (closer.joinable())
            closer.join();
        EXPECT_TRUE(port.IsGone());
        EXPECT_EQ(c.reason, port.Line().Reason());

        // Everything after fails at once, and the first reason stays.
        EXPECT_FALSE(port.WriteByte(0x00));
        EXPECT_EQ("", QueryUnit(port, "Main.Model", 10000));
        EXPECT_EQ(c.reason, port.Line().Reason());
    }

    CPty fresh;
    CComPort port;
    ASSERT_TRUE(port.Open(fresh.GetSlavePath(), 9600));
    EXPECT_FALSE(port.IsGone());
    EXPECT_EQ("", port.Line().Reason());
}

TEST_F(PtyLink, FailedReopenStillReleasesTheOldPort)
{
    const qwj::Outcome missing = port.Open("/dev/qwj-no-such-port", 115200);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(ENOENT, port.GetOpenErrno());
    EXPECT_EQ("No such file or directory", missing.Reason());

    CComPort other;
    EXPECT_TRUE(Holds(other.Open(pty.GetSlavePath(), 115200)));
}

TEST_F(PtyLink, UnsupportedSpeedFailsTheOpen)
{
    EXPECT_FALSE(port.Open(pty.GetSlavePath(), 12345));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(EINVAL, port.GetOpenErrno());
}

TEST_F(PtyLink, BytesSentBeforeTheOpenAreNotAReply)
{
    port.Close();
    ASSERT_TRUE(pty.Write("old", 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(port.Open(pty.GetSlavePath(), 115200));
    Play({{0, "new"}});
    char got[4] = {};
    EXPECT_TRUE(port.Read(got, 3, nullptr, 1000));
    EXPECT_STREQ("new", got);
}

TEST_F(PtyLink, BreakOnAPseudoTerminalIsAcceptedAndLasts)
{
    auto start = Clock::now();
    EXPECT_TRUE(port.SendBreak(30));
    EXPECT_GE(MsSince(start), 30);
}

TEST(ComPortClosed, EveryOperationFailsAndSendBreakStillSleeps)
{
    CComPort port;
    uint8_t b = 0;
    size_t received = 7;
    EXPECT_FALSE(port.Read(&b, 1, &received, 0));
    EXPECT_EQ(0u, received);
    EXPECT_FALSE(port.Write(&b, 1));
    EXPECT_FALSE(port.WriteByte(b));
    EXPECT_FALSE(port.Purge());
    EXPECT_FALSE(port.SetBaudRate(9600));
    EXPECT_FALSE(port.SetReadTimeout(10));
    EXPECT_FALSE(port.SetBreak());
    EXPECT_FALSE(port.ClearBreak());
    EXPECT_FALSE(port.SendCommand("Main.Model?"));

    auto start = Clock::now();
    EXPECT_FALSE(port.SendBreak(50));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 50);
}

// The far end across host sessions: with its own slave descriptor the master
// keeps working between them; without, it waits out the hangup quietly.
TEST(Pty, MasterOutlivesHostSessions)
{
    for (bool hold : {true, false})
    {
        SCOPED_TRACE(hold ? "holding the slave" : "not holding the slave");
        CPty pty(hold);
        ASSERT_TRUE(pty.IsOk()) << pty.GetError();
        for (int session = 0; session < 2; ++session)
        {
            CComPort port;
            ASSERT_TRUE(Holds(port.Open(pty.GetSlavePath(), 9600)));
            ASSERT_TRUE(port.Write("hi", 2));
            char got[3] = {};
            EXPECT_EQ(2u, pty.Read(got, 2, 1000));
            EXPECT_STREQ("hi", got);
            ASSERT_TRUE(pty.Write("ok", 2));
            EXPECT_TRUE(port.Expect("ok", 2, 1000));
        }
        // No host now: a read waits for its time-out and reports nothing.
        char b;
        auto start = Clock::now();
        EXPECT_EQ(0u, pty.Read(&b, 1, 100));
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 90);
    }
}

} // namespace
