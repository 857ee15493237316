// The unit's text line protocol over a real pseudo-terminal.
#include "PtyPeer.h"

#include <atomic>

namespace {

// One command and the exact bytes it must put on the wire, carriage returns included.
struct CommandCase
{
    wxString command;
    bool leadingCR;
    bool trailingCR;
    std::string wire;
};

// Each character becomes one byte. Characters with no single byte, such as é and €, go out as '_',
// and an empty command still sends whichever carriage returns were asked for.
TEST_F(PtyLink, SendCommandWritesOneByteACharacter)
{
    const CommandCase cases[] = {
        {"Main.Model?", true, true, "\rMain.Model?\r"},
        {"Main.Power=On", false, true, "Main.Power=On\r"},
        {"A", false, false, "A"},
        {wxString::FromUTF8("x\xC3\xA9y\xE2\x82\xAC"), true, false, "\rx_y_"}, // e-acute, euro sign
        {"", true, true, "\r\r"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wire);
        ASSERT_TRUE(port.SendCommand(c.command, c.leadingCR, c.trailingCR));
        EXPECT_EQ(c.wire, FromHost(c.wire.size()));
    }
}

// One ReadLine run: the bytes waiting before it starts, a script of writes whose delays follow one
// another, the budget and minimum step it gets, and what it must return.
struct LineCase
{
    const char* name;
    std::string buffered;
    std::vector<PeerStep> script;
    unsigned budgetMs;
    unsigned minStepMs;
    bool ok;
    wxString line;
};

// Gives each parameter case its name in failure output.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLineCase : public PtyLink, public ::testing::WithParamInterface<LineCase>
{};

TEST_P(ReadLineCase, Reads)
{
    const LineCase& c = GetParam();
    if (!c.buffered.empty())
        SendBuffered(c.buffered);
    Play(c.script);
    // Seeding the line with text shows that ReadLine replaces it, even on a silent zero-budget
    // read that fails with nothing.
    wxString line = "left over";
    EXPECT_EQ(c.ok, port.ReadLine(line, c.budgetMs, c.minStepMs));
    EXPECT_EQ(c.line, line);
}

// Bytes 0x80 and 0xFF come back as U+FF80 and U+FFFF, the values a signed char takes when widened:
// 0x80 is -128, which is 0xFF80.
const wxString kHighBytes = wxString(wxUniChar(0xFF80)) + "A" + wxUniChar(0xFFFF);

// Delays add up, so in the min-step cases A comes at 0 ms, B at 50 and C with its CR at 200. After
// the 60 ms budget, a 400 ms minimum step covers the 150 ms gap before C, but a 10 ms step does
// not, so that read stops at AB and fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineCase,
    ::testing::Values(LineCase{"empty_lines_skipped", "", {{0, "\r\n\r\nABC\rDEF\r"}}, 500, 10, true, "ABC"},
                      LineCase{"lf_alone_ends_a_line", "", {{0, "AB\nC"}}, 500, 10, true, "AB"},
                      LineCase{"partial_line_on_silence", "", {{0, "ABC"}}, 150, 10, false, "ABC"},
                      LineCase{"nothing_with_zero_budget", "", {}, 0, 10, false, ""},
                      LineCase{"buffered_line_with_zero_budget", "XY\r", {}, 0, 10, true, "XY"},
                      LineCase{"high_bytes_widened",
                               "",
                               {{0, "\x80"
                                    "A\xFF\r"}},
                               500,
                               10,
                               true,
                               kHighBytes},
                      // Past the budget, the line keeps growing while bytes come within the
                      // minimum step, and stops when they do not.
                      LineCase{
                          "min_step_extends_budget", "", {{0, "A"}, {50, "B"}, {150, "C\r"}}, 60, 400, true, "ABC"},
                      LineCase{"min_step_too_short", "", {{0, "A"}, {50, "B"}, {150, "C\r"}}, 60, 10, false, "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line that does not match restarts the 200 ms budget, so the reply at about 300 ms is still
// found; when case must match, the lower-case reply never matches and the wait fails.
TEST_F(PtyLink, WaitForLineGivesEveryLineTheFullBudget)
{
    // Non-matching lines 150 ms apart with a 200 ms budget: the wait runs
    // well past the budget and still finds the reply. Letter case is folded
    // only when asked.
    for (bool ignoreCase : {true, false})
    {
        SCOPED_TRACE(ignoreCase ? "ignoring case" : "matching case");
        Play({{0, "noise\r\n"}, {150, "Main.Upgrade=Busy\r\n"}, {150, "main.upgrade=ok\r\n"}});
        wxString line;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ignoreCase, port.WaitForLine(line, "^Main\\.Upgrade=OK$", ignoreCase, 200));
        if (ignoreCase)
        {
            EXPECT_EQ("main.upgrade=ok", line);
            EXPECT_GE(MsSince(start), 250);
        }
        // Joining the peer before the next pass keeps its scripted writes out of that pass.
        peer.join();
    }
    EXPECT_FALSE(port.WaitFor("(", true, 50)); // an expression that does not compile
}

TEST_F(PtyLink, ALineTooLongToBeTheUnitsIsDroppedWhole)
{
    const std::string longest(CComPort::kMaxLineLength, 'x');
    // A line one byte over kMaxLineLength is discarded entirely rather than cut; a line of exactly
    // that length is returned whole, and the line after both is still read.
    Play({{0, std::string(CComPort::kMaxLineLength + 1, 'n') + "\r" + longest + "\rMain.Model=R430\r"}});
    wxString line;
    ASSERT_TRUE(port.ReadLine(line, 2000, 10));
    EXPECT_EQ(wxString(longest), line);
    EXPECT_TRUE(port.WaitForLineWithin(line, "^Main\\.Model=", true, 2000));
    EXPECT_EQ("Main.Model=R430", line);
}

// Another device on the port, talking on and on at its own speed: a wait
// with a hard end gives up while the bytes still come, and keeps at most one
// line of them.
TEST_F(PtyLink, AWaitWithinItsBudgetEndsHoweverMuchArrives)
{
    // One noise has no line end at all and the other is short lines repeated, so both the
    // over-long-line path and the per-line wait are exercised.
    const std::string noises[] = {std::string(512, '\x55'), "noise\r\n"};
    for (const std::string& noise : noises)
    {
        SCOPED_TRACE(noise.size() > 8 ? "no line ends" : "short lines");
        std::atomic<bool> stop{false};
        std::thread talker([&] {
            while (!stop)
                pty.Write(noise.data(), noise.size(), 100);
        });
        for (unsigned budget : {0u, 200u})
        {
            wxString line;
            // A zero budget and a 200 ms budget must both give up while bytes keep arriving, and
            // the partial line kept never grows past kMaxLineLength.
            EXPECT_FALSE(port.WaitForLineWithin(line, "^Main\\.Model=", true, budget));
            EXPECT_LE(line.length(), CComPort::kMaxLineLength);
        }
        EXPECT_EQ("", QueryUnit(port, "Main.Model", 200));
        EXPECT_FALSE(port.IsGone()) << "talking is not going away";
        stop = true;
        talker.join();
        // Stopping the talker and purging leaves no noise for the next pass.
        port.Purge();
    }
}

struct ExpectCase
{
    std::string incoming;
    std::string expected;
    bool ok;
    std::string after; // what a following read gets
};

// Expect takes exactly the expected number of bytes even on a mismatch, so OX+ leaves only '+';
// with too few bytes it fails once its 150 ms run out.
TEST_F(PtyLink, ExpectComparesExactlyCountBytesAndConsumesThem)
{
    const ExpectCase cases[] = {
        {"OK+", "OK", true, "+"},
        {"OX+", "OK", false, "+"},
        {"O", "OK", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.incoming);
        Play({{0, c.incoming}});
        EXPECT_EQ(c.ok, port.Expect(c.expected.data(), c.expected.size(), 150));
        peer.join();
        std::string rest(4, '\0');
        size_t n = 0;
        // A zero-wait read collects whatever Expect left, up to four bytes; n says how many came.
        port.Read(&rest[0], rest.size(), &n, 0);
        rest.resize(n);
        EXPECT_EQ(c.after, rest);
    }
    Play({{0, "\x06"}});
    EXPECT_TRUE(port.ExpectByte(0x06, 500));
}

struct ScanCase
{
    const char* name;
    std::vector<PeerStep> script;
    std::string pattern;
    bool ok;
    std::string after;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanForCase : public PtyLink, public ::testing::WithParamInterface<ScanCase>
{};

// after_noise is the hard case: in AAxAAAB the first AA is broken by x, and within AAA the window
// must move on by one byte to find AAB, which leaves nothing after it.
TEST_P(ScanForCase, SlidesAWindowOverTheStream)
{
    const ScanCase& c = GetParam();
    Play(c.script);
    EXPECT_EQ(c.ok, port.ScanFor(c.pattern.data(), c.pattern.size(), 150));
    peer.join();
    std::string rest(8, '\0');
    size_t n = 0;
    port.Read(&rest[0], rest.size(), &n, 0);
    rest.resize(n);
    EXPECT_EQ(c.after, rest); // nothing past the pattern is consumed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanForCase,
    ::testing::Values(ScanCase{"straddles_first_read", {{0, "xA"}, {50, "B"}, {50, "rest"}}, "AB", true, "rest"},
                      ScanCase{"found_at_once", {{0, "ABrest"}}, "AB", true, "rest"},
                      ScanCase{"after_noise", {{0, "AAxA"}, {30, "AAB"}}, "AAB", true, ""},
                      ScanCase{"never_comes", {{0, "AxB"}}, "AB", false, ""},
                      ScanCase{"fewer_than_pattern", {{0, "A"}}, "AB", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct QueryCase
{
    const char* name;
    wxString key;
    std::string reply;
    wxString value;
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

class Query : public PtyLink, public ::testing::WithParamInterface<QueryCase>
{};

// The reply comes 20 ms after the query, which must go out as CR, the key, '?' and CR.
TEST_P(Query, ReturnsTheValueOfTheMatchingLine)
{
    const QueryCase& c = GetParam();
    Play({{20, c.reply}});
    EXPECT_EQ(c.value, QueryUnit(port, c.key, 200));
    std::string sent = "\r" + std::string(c.key.utf8_str()) + "?\r";
    EXPECT_EQ(sent, FromHost(sent.size()));
}

// The key must match from the start of a line up to '=', with letter case ignored and every
// character taken literally; the value is everything after the first '='.
INSTANTIATE_TEST_SUITE_P(
    Cases, Query,
    ::testing::Values(QueryCase{"skips_other_lines", "Main.Build",
                                "Main.Power=On\r\nZone2.Volume=-40\r\n\r\nMain.Build=R430_HX21_XM\r\n", "R430_HX21_XM"},
                      QueryCase{"ignores_letter_case", "Main.Build", "main.BUILD=r430_x\r\n", "r430_x"},
                      QueryCase{"key_without_equals_refused", "Main.Build", "Main.Build\r\n", ""},
                      QueryCase{"dot_is_literal", "Main.Build", "MainXBuild=wrong\r\n", ""},
                      QueryCase{"prefix_key_refused", "Main.Build", "Main.BuildDate=2009\r\n", ""},
                      QueryCase{"value_keeps_later_equals", "Main.Serial", "Main.Serial=a=b\r\n", "a=b"},
                      QueryCase{"empty_value", "Main.Serial", "Main.Serial=\r\n", ""},
                      QueryCase{"metacharacters_are_literal", "Zone(2).Vol+[1]", "Zone(2).Vol+[1]=5\r\n", "5"},
                      QueryCase{"silence", "Main.Model", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
