// The support trace a port writes: what moved each way, the host's speed
// changes and time-outs as remarks, the boot loader's ID code masked however
// the writes split it; and the trace read back.
#include "OutcomeChecks.h"
#include "PtyPeer.h"
#include "TempDir.h"

#include "link/LineTrace.h"

#include <algorithm>

namespace {

// Widens each char to its unsigned value, so 0xF5 becomes 245 and matches the trace's byte
// entries, where -1 is left free to stand for a masked byte.
std::vector<int> Ints(const std::string& bytes)
{
    std::vector<int> out;
    for (char c : bytes)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

// The trace is attached before the port reopens, so the open is recorded; the inner block ends the
// trace before its file is read back.
TEST_F(PtyLink, TraceHoldsBothDirectionsAndTheHostsActionsButNeverTheIdCode)
{
    TempDir dir;
    const std::string path = dir.File("trace.txt");
    {
        qwj::CLineTrace trace;
        ASSERT_TRUE(Holds(trace.Open(path, qwj::TraceSide::Host)));
        trace.JoinWithin(5);
        port.SetTrace(&trace);
        ASSERT_TRUE(Holds(port.Open(pty.GetSlavePath(), 115200)));

        // The expected host bytes below show this command sent with a CR before and after it.
        ASSERT_TRUE(port.SendCommand("Main.Model?"));
        Play({{0, "Main.Model=R430\r\n"}});
        wxString line;
        ASSERT_TRUE(port.ReadLine(line, 1000, 10));
        uint8_t rest[2];
        EXPECT_FALSE(port.Read(rest, 2, nullptr, 20)); // the LF, then nothing

        // The ID check in three writes that cut the command and the code.
        ASSERT_TRUE(port.SetBaudRate(9600));
        // The masked bytes begin after 0x0F 0x07 in the second write and end before 0x70 in the
        // third, so the masking has to carry across a write boundary.
        ASSERT_TRUE(port.Write("\xF5\xDF\xFF", 3));
        ASSERT_TRUE(port.Write("\x0F\x07\x3C\x5A", 4));
        ASSERT_TRUE(port.Write("\x96\xA5\xC3\x0F\x69\x70", 6));
        port.Close();
    }

    const std::string text = dir.Read("trace.txt");
    // "5A 96" joins the end of the second write to the start of the third, so it checks the
    // masking across that split.
    for (const char* code : {"3C 5A", "5A 96", "96 A5", "A5 C3", "C3 0F 69"})
        EXPECT_EQ(std::string::npos, text.find(code)) << code << " in\n" << text;

    qwj::TraceFile trace;
    ASSERT_TRUE(Holds(qwj::ReadTrace(path, trace)));
    EXPECT_EQ(qwj::TraceSide::Host, trace.side);
    std::vector<int> host, unit;
    std::vector<std::string> remarks;
    for (const qwj::TraceEntry& e : trace.entries)
    {
        if (!e.isBytes)
            remarks.push_back(e.text);
        else
        {
            EXPECT_EQ(pty.GetSlavePath(), e.port) << "line " << e.line;
            std::vector<int>& into = e.direction == qwj::TraceDirection::HostToUnit ? host : unit;
            into.insert(into.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    std::vector<int> sent = Ints("\rMain.Model?\r\xF5\xDF\xFF\x0F\x07");
    // Seven -1 entries take the place of the masked bytes, keeping their count but not their
    // values.
    sent.insert(sent.end(), 7, -1);
    sent.push_back(0x70);
    EXPECT_EQ(sent, host);
    EXPECT_EQ(Ints("Main.Model=R430\r\n"), unit);
    for (const char* remark : {"opened at 115200 baud", "read timed out after 20 ms", "host at 9600 baud", "closed"})
        EXPECT_NE(remarks.end(), std::find(remarks.begin(), remarks.end(), remark)) << remark << " in\n" << text;
    EXPECT_NE(std::string::npos, text.find("# ID code masked")) << text;
}

TEST(LineTrace, ReadingRefusesWhatIsNoTraceAndNamesTheLine)
{
    TempDir dir;
    const std::string head = "# time in seconds\n    0.000000 # recorded on the unit's side\n";
    const struct
    {
        const char* body;
        const char* reason; // nullptr: read
    } cases[] = {
        // A run that died mid-line leaves no line end.
        {"    0.100000 H>U 0D ** 0D  # ID code masked (1 bytes)\n    0.200000 U>H 4F 4B", nullptr},
        {"    0.100000 H>U 0D ZZ\n", "line 3: \"ZZ\" is not a byte in hex"},
        {"    0.100000 U>H **\n", "line 3: \"**\" is not a byte in hex"},
        {"    0.100000 X>Y 00\n", "line 3: neither a remark nor H>U or U>H bytes"},
        {"\n\nsomething else\n", "line 5: no time at the start of the line"},
    };
    for (const auto& c : cases)
    {
        qwj::TraceFile trace;
        const qwj::Outcome read = qwj::ReadTrace(dir.Write("t.txt", head + c.body), trace);
        // The valid body gives the header remark plus two byte lines; "**" reads as -1 only on an
        // H>U line, and the final line counts even though it has no line end.
        if (!c.reason)
        {
            ASSERT_TRUE(Holds(read));
            ASSERT_EQ(3u, trace.entries.size());
            EXPECT_EQ((std::vector<int>{0x0D, -1, 0x0D}), trace.entries[1].bytes);
            EXPECT_EQ((std::vector<int>{'O', 'K'}), trace.entries[2].bytes);
            EXPECT_EQ(4u, trace.entries[2].line);
            continue;
        }
        EXPECT_FALSE(read) << c.body;
        EXPECT_NE(wxNOT_FOUND, read.Reason().Find(c.reason)) << read.Reason();
    }
}

} // namespace
