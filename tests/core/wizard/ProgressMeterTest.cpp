// The figures both front ends show beside a step's gauge: read from the
// gauge, from the bytes of a transfer, or counted down through a wait.
#include "core/ProgressMeter.h"

#include <gtest/gtest.h>

namespace {

struct Rig
{
    double now = 100;
    CProgressMeter meter{[this] { return now; }};
};

TEST(ProgressMeter, TheGaugeTimesItsOwnPaceAndTheTimeLeftNeverGrows)
{
    Rig rig;
    CProgressMeter& meter = rig.meter;
    // A phase that had no status of its own starts when the meter does.
    rig.now = 102;
    meter.Update(10, 0, 2000);
    EXPECT_DOUBLE_EQ(1000, meter.Now().bytesPerSecond);

    rig.now = 100;
    meter.Reset(0);
    EXPECT_EQ(-1, meter.Now().percent); // no gauge value yet
    meter.Update(0, 0, 0);
    EXPECT_EQ(0, meter.Now().percent);
    EXPECT_LT(meter.Now().secondsLeft, 0); // no pace yet

    rig.now = 102;
    meter.Update(25, 0, 0);
    EXPECT_EQ(25, meter.Now().percent);
    EXPECT_DOUBLE_EQ(6, meter.Now().secondsLeft); // a quarter in 2 s: three more in 6 s
    EXPECT_FALSE(meter.Now().bytesMoving);        // nothing moved: no count shown

    // A slower stretch makes the estimate longer; what is shown holds.
    rig.now = 110;
    meter.Update(30, 0, 0);
    EXPECT_DOUBLE_EQ(6, meter.Now().secondsLeft);
    rig.now = 111;
    meter.Update(90, 0, 0);
    EXPECT_NEAR(11.0 * 0.1 / 0.9, meter.Now().secondsLeft, 1e-9);

    // Segments: the share of the whole bar; the whole bar has no time left.
    meter.Reset(0);
    meter.SetSegments({0.25, 0.25, 0.5});
    meter.SelectSegment(2);
    meter.Update(50, 0, 0);
    EXPECT_EQ(75, meter.Now().percent);
    meter.SelectSegment(7); // past the end: the last one
    meter.Update(-1, 0, 0);
    EXPECT_EQ(100, meter.Now().percent);
    EXPECT_LT(meter.Now().secondsLeft, 0);
}

TEST(ProgressMeter, ATransferFollowsTheBytesOnTheLineNotTheGauge)
{
    Rig rig;
    CProgressMeter& meter = rig.meter;
    meter.Reset(0);
    meter.Update(0, 0, 2000); // a loader went out before the transfer
    meter.SetSegments({0.4, 0.6});
    meter.SetTransfer(10000, 2000);
    rig.now = 102;
    meter.Update(60, 0, 4000); // the gauge runs ahead of the line
    const CProgressMeter::Figures f = meter.Now();
    EXPECT_EQ(CProgressMeter::Kind::Transfer, f.kind);
    EXPECT_EQ(20, f.percent);
    EXPECT_EQ(4000u, f.bytes);
    EXPECT_TRUE(f.bytesMoving);
    EXPECT_DOUBLE_EQ(1000, f.bytesPerSecond);
    EXPECT_DOUBLE_EQ(8, f.secondsLeft);

    // A person's answer took 10 s: not part of the pace.
    meter.Exclude(10);
    rig.now = 114;
    meter.Update(80, 0, 6000);
    EXPECT_DOUBLE_EQ(1000, meter.Now().bytesPerSecond);
    EXPECT_EQ(40, meter.Now().percent);
}

TEST(ProgressMeter, AWaitCountsDownOnItsOwnAfterATransferAndWithinTheBarOtherwise)
{
    Rig rig;
    CProgressMeter& meter = rig.meter;
    meter.Reset(0);
    meter.SetSegments({0.5, 0.5});
    meter.SetTransfer(1000, 0);
    rig.now = 101;
    meter.Update(90, 0, 1000);
    meter.SelectSegment(1);
    meter.Update(100, 8000, 1000); // the module checks what it got
    EXPECT_TRUE(meter.Waiting());
    rig.now = 103;
    CProgressMeter::Figures f = meter.Now();
    EXPECT_EQ(CProgressMeter::Kind::Wait, f.kind);
    EXPECT_EQ(25, f.percent); // its own, not the bar's
    EXPECT_DOUBLE_EQ(6, f.secondsLeft);
    EXPECT_FALSE(f.bytesMoving); // nothing moves meanwhile
    rig.now = 120;
    f = meter.Now();
    EXPECT_EQ(99, f.percent); // running late is not done
    EXPECT_LT(f.secondsLeft, 0);
    // The check failed and a question is open: nothing counts on.
    meter.Halt();
    EXPECT_FALSE(meter.Waiting());
    EXPECT_EQ(-1, meter.Now().percent);
    EXPECT_LT(meter.Now().secondsLeft, 0);

    // Amid the gauge's segments a wait moves the bar's share.
    meter.Reset(0);
    meter.SetSegments({0.5, 0.5});
    meter.Update(100, 0, 0);
    meter.SelectSegment(1);
    meter.Update(100, 4000, 0);
    rig.now += 1;
    EXPECT_EQ(62, meter.Now().percent);
    meter.Update(0, 0, 0); // a value set at once ends the wait
    EXPECT_FALSE(meter.Waiting());
}

TEST(ProgressMeter, FiguresTextShowsWhatIsKnown)
{
    CProgressMeter::Figures f;
    EXPECT_EQ("", FiguresText(f));
    f.percent = 42;
    f.bytes = 193800;
    f.bytesMoving = true;
    f.bytesPerSecond = 11520;
    f.secondsLeft = 32;
    EXPECT_EQ(" 42%  193.8 kB  11.5 kB/s  0:32 left", FiguresText(f));
    EXPECT_EQ("193.8 kB  11.5 kB/s  0:32 left", FiguresText(f, false));
    f.bytesMoving = false;
    EXPECT_EQ(" 42%  0:32 left", FiguresText(f));
    EXPECT_EQ("920 B", FormatBytes(920));
    EXPECT_EQ("1:05", FormatDuration(65));
    EXPECT_EQ("1:00:05", FormatDuration(3605));
}

} // namespace
