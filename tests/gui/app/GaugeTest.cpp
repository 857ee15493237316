// The segmented gauge: positions, segments, truncation and the animation.
#include "GuiTest.h"

#include "gui/GaugeEx.h"
#include "gui/SimplePanel.h"

#include <wx/frame.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

namespace {

class Gauge : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "gauge");
        gauge = new wxGaugeEx(frame, wxID_ANY);
    }
    void TearDown() override
    {
        frame->Destroy();
        DeletePending();
    }

    wxFrame* frame = nullptr;
    wxGaugeEx* gauge = nullptr;
};

// One call on the gauge: arg is the segment index for Select or the percent for Value, and
// fractions is only read for Segments.
struct Op
{
    enum
    {
        Segments,
        Select,
        Value
    } kind;
    int arg;
    std::vector<double> fractions;
};

struct GaugeCase
{
    const char* name;
    std::vector<Op> ops;
    // Expected GetValue on the gauge's 0 to 1000 scale.
    int position;
};

// Middle segment at 50 %: its offset 0.25 gives 250, plus 0.5 × 50 % = 250, so 500; truncation:
// 0.333 × 50 % = 0.1665, so 166.5, kept as 166; past the end: 750 + 0.25 × 20 % gives 800, and
// Select(3) leaves it there.
const GaugeCase kGaugeCases[] = {
    {"one segment: 37 %", {{Op::Value, 37, {}}}, 370},
    {"negative fills the bar", {{Op::Value, -1, {}}}, 1000},
    {"middle segment starts at its offset", {{Op::Segments, 0, {0.25, 0.5, 0.25}}, {Op::Select, 1, {}}}, 250},
    {"percent of the middle segment",
     {{Op::Segments, 0, {0.25, 0.5, 0.25}}, {Op::Select, 1, {}}, {Op::Value, 50, {}}},
     500},
    {"last segment", {{Op::Segments, 0, {0.25, 0.5, 0.25}}, {Op::Select, 2, {}}}, 750},
    {"a segment past the end changes nothing",
     {{Op::Segments, 0, {0.25, 0.5, 0.25}}, {Op::Select, 2, {}}, {Op::Value, 20, {}}, {Op::Select, 3, {}}},
     800},
    {"positions are truncated, not rounded", {{Op::Segments, 0, {0.333, 0.667}}, {Op::Value, 50, {}}}, 166},
    {"new segments start at segment 0", {{Op::Value, 80, {}}, {Op::Segments, 0, {0.5, 0.5}}}, 0},
};

TEST_F(Gauge, PositionsTable)
{
    for (const GaugeCase& c : kGaugeCases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from one segment that covers the whole bar, so no case depends on the
        // one before.
        gauge->SetSegments(std::vector<double>{1.0});
        for (const Op& op : c.ops)
        {
            if (op.kind == Op::Segments)
                gauge->SetSegments(op.fractions);
            else if (op.kind == Op::Select)
                gauge->SelectSegment(op.arg);
            else
                gauge->SetValue(op.arg);
        }
        EXPECT_EQ(gauge->GetValue(), c.position);
    }
}

TEST_F(Gauge, FractionsADoubleCannotHoldMayStopJustShortOfFull)
{
    // These fractions need not add up to exactly 1.0 as doubles, so 100 % of the last segment may
    // land at 998 to 1000, while -1 still fills exactly 1000.
    gauge->SetSegments(std::vector<double>{0.429, 0.5, 0.071});
    gauge->SelectSegment(2);
    gauge->SetValue(100);
    EXPECT_GE(gauge->GetValue(), 998);
    EXPECT_LE(gauge->GetValue(), 1000);
    gauge->SetValue(-1);
    EXPECT_EQ(gauge->GetValue(), 1000);
}

TEST_F(Gauge, AnimationGlidesToItsEndAndStops)
{
    gauge->SetSegments(std::vector<double>{0.25, 0.5, 0.25});
    gauge->SelectSegment(2);
    gauge->AnimateTo(100, 1400);
    EXPECT_TRUE(gauge->IsAnimating());
    // seen keeps each distinct value as it changes; being sorted with more than three entries
    // shows the gauge rose in steps.
    std::vector<int> seen{gauge->GetValue()};
    ASSERT_TRUE(RunUntil([&] {
        if (gauge->GetValue() != seen.back())
            seen.push_back(gauge->GetValue());
        return !gauge->IsAnimating();
    }));
    // Segment 2 starts at 750 and 100 % of its 0.25 adds 250, so the end is 1000.
    EXPECT_EQ(gauge->GetValue(), 1000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 3u); // moved in steps, not at once
}

TEST_F(Gauge, SetValueStopsAnAnimationForGood)
{
    gauge->AnimateTo(100, 4000);
    RunFor(300);
    gauge->SetValue(10);
    EXPECT_FALSE(gauge->IsAnimating());
    RunFor(300);
    // 10 % of the single whole-bar segment is 100; a resumed animation would have moved it on
    // toward 1000.
    EXPECT_EQ(gauge->GetValue(), 100);
}

TEST_F(Gauge, ZeroDurationSetsAtOnce)
{
    gauge->AnimateTo(40, 0);
    EXPECT_FALSE(gauge->IsAnimating());
    // 40 % of the whole bar is 400, set at once with no timer.
    EXPECT_EQ(gauge->GetValue(), 400);
}

TEST_F(Gauge, NewSimplePanelShowsNothingAndCoversTheWholeBar)
{
    auto* panel = new SimplePanel(frame);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(panel->label->IsShown());
    EXPECT_FALSE(panel->text->IsShown());
    EXPECT_FALSE(panel->gauge->IsShown());
    EXPECT_EQ(panel->gauge->GetValue(), 0);
    EXPECT_EQ(panel->gauge->GetSegmentCount(), 1u);
    EXPECT_EQ(panel->gauge->GetRange(), 1000);
    panel->gauge->SetValue(100);
    // With one whole-bar segment and a range of 1000, 100 % maps to the full 1000.
    EXPECT_EQ(panel->gauge->GetValue(), 1000);
}

} // namespace
