// The unit replaying a trace instead of simulating: from its own trace and
// from the host's, it answers as the recorded unit did; a host that asks
// something else is told where it first differs, and gets silence.
#include "UnitHost.h"

#include "link/LineTrace.h"
#include "unit/Pty.h"

#include <fstream>
#include <mutex>

using namespace vutest;

namespace {

// One exchange, with the unit's trace (unit.txt) and the host's (host.txt).
// The host first asks on another port too, as a search over every port
// does: the replay keeps to the port the unit answered on.
void Record(const TempDir& dir)
{
    vu::UnitOptions o;
    o.timeScale = kTimeScale;
    o.serial = "QWJ2123456";
    o.traceFile = dir.File("unit.txt");
    vu::CVirtualUnit unit(o);
    ASSERT_TRUE(Started(unit));
    qwj::CLineTrace trace;
    ASSERT_TRUE(Holds(trace.Open(dir.File("host.txt"), qwj::TraceSide::Host)));
    trace.JoinWithin(5);
    CPty elsewhere;
    CComPort other, port;
    other.SetTrace(&trace);
    port.SetTrace(&trace);
    ASSERT_TRUE(Holds(other.Open(elsewhere.GetSlavePath(), 115200)));
    ASSERT_TRUE(Holds(port.Open(unit.SlavePath(), 115200)));
    EXPECT_EQ("", QueryUnit(other, "Main.Model", 50));
    other.Close();
    EXPECT_EQ("R430", QueryUnit(port, "Main.Model"));
    EXPECT_EQ("QWJ2123456", QueryUnit(port, "Main.Serial"));
    port.Close();
    EXPECT_TRUE(Stopped(unit));
}

std::string Line(const std::string& path, size_t number)
{
    std::ifstream in(path);
    std::string line;
    for (size_t i = 0; i < number && std::getline(in, line); ++i)
    {}
    return line;
}

// What a replaying unit answers to each key in turn, and how the replay went.
std::vector<std::string> Ask(const vu::UnitOptions& o, const std::vector<const char*>& keys, vu::ReplayStatus* status)
{
    vu::CVirtualUnit unit(o);
    EXPECT_TRUE(Started(unit));
    CComPort port;
    EXPECT_TRUE(Holds(port.Open(unit.SlavePath(), 115200)));
    std::vector<std::string> answers;
    for (const char* key : keys)
        answers.push_back(std::string(QueryUnit(port, key).utf8_str()));
    EXPECT_TRUE(Stopped(unit));
    *status = unit.Replay();
    return answers;
}

TEST(Replay, AnswersAsRecordedFromEitherTraceAndSaysWhereTheHostFirstDiffers)
{
    TempDir dir;
    Record(dir);
    for (const char* name : {"unit.txt", "host.txt"})
    {
        SCOPED_TRACE(name);
        vu::UnitOptions o;
        o.timeScale = kTimeScale;
        o.replayFile = dir.File(name);
        std::mutex lock;
        std::vector<std::string> told;
        o.onReplay = [&](const std::string& text) {
            std::lock_guard<std::mutex> guard(lock);
            told.push_back(text);
        };
        vu::ReplayStatus status;
        EXPECT_EQ((std::vector<std::string>{"R430", "QWJ2123456"}), Ask(o, {"Main.Model", "Main.Serial"}, &status));
        EXPECT_TRUE(status.complete) << status.report;
        EXPECT_FALSE(status.differs);

        // "\rMain.Model?\r\rMain." matches: byte 19 is the first that differs;
        // silence from there on.
        told.clear();
        EXPECT_EQ((std::vector<std::string>{"R430", "", ""}),
                  Ask(o, {"Main.Model", "Main.Build", "Main.Serial"}, &status));
        EXPECT_TRUE(status.differs);
        EXPECT_FALSE(status.complete);
        EXPECT_EQ(19u, status.hostOffset);
        const std::string recorded = Line(o.replayFile, status.traceLine);
        EXPECT_NE(std::string::npos, recorded.find("H>U")) << recorded;
        EXPECT_NE(std::string::npos, recorded.find("53 65 72 69 61 6C")) << recorded;
        EXPECT_NE(std::string::npos, status.report.find("the host's byte 19 (trace " + o.replayFile + ", line " +
                                                        std::to_string(status.traceLine) + ") differs"))
            << status.report;
        EXPECT_NE(std::string::npos, status.report.find("expected 53 65 72 69 61 6C 3F 0D (Serial?.)"))
            << status.report;
        EXPECT_NE(std::string::npos, status.report.find("got 42 75 69 6C 64 3F 0D (Build?.)")) << status.report;
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(std::vector<std::string>{status.report}, told);
    }
}

} // namespace
