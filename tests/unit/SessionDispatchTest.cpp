// Which loader the unit runs for a block: by its length, with a stand-in's
// header as a cross-check.
#include "SessionTestKit.h"

#include "unit/SessionKit.h"

using namespace vutest;

namespace {

struct Loader
{
    size_t length;
    const char* announcement;
    const char* standInName;
};

const Loader kLoaders[] = {
    {2827, "Main.Upgrade=MCU", "loader_mcu_stage2.bin"}, {2321, "Main.Upgrade=DSP", "loader_dsp.bin"},
    {1695, "Main.Upgrade=DX740", "loader_dx740.bin"},    {2431, "Main.Upgrade=HX904L", "loader_hx904l.bin"},
    {2291, "Main.Upgrade=HX904", "loader_hx904.bin"},    {2159, "Main.Upgrade=KD570", "loader_kd570.bin"},
    {2415, "Video.Upgrade=MCU", "loader_vxp1.bin"},      {4167, "Video.Upgrade=VXP", "loader_vxp2.bin"},
    {3049, "Main.Upgrade=UART", "loader_uart.bin"},      {2187, "Main.Upgrade=Velmo", "loader_velmo.bin"},
};

TEST(SessionDispatch, EachLoaderLengthAnnouncesItsModule)
{
    for (const Loader& l : kLoaders)
    {
        SCOPED_TRACE(l.standInName);
        auto real = vu::MakeModuleSession(Bytes(l.length, 1));
        ASSERT_TRUE(real);
        EXPECT_EQ(l.announcement, real->Announcement());

        auto standIn = vu::MakeModuleSession(Bytes(l.length, 2, StandIn(l.standInName, "-")));
        ASSERT_TRUE(standIn);
        EXPECT_EQ(l.announcement, standIn->Announcement());
    }
}

TEST(SessionDispatch, UnknownLengthsAndMismatchedHeadersAreNotRun)
{
    EXPECT_FALSE(vu::MakeModuleSession({}));
    EXPECT_FALSE(vu::MakeModuleSession(Bytes(139, 3))); // the boot loader's first stage
    EXPECT_FALSE(vu::MakeModuleSession(Bytes(2322, 3)));
    // The DSP loader's length with the UART loader's name, and the other way round.
    EXPECT_FALSE(vu::MakeModuleSession(Bytes(2321, 4, StandIn("loader_uart.bin", "-"))));
    EXPECT_FALSE(vu::MakeModuleSession(Bytes(2827, 4, StandIn("loader_dsp.bin", "-"))));
}

TEST(SessionDispatch, StandInHeaderGivesNameAndVersion)
{
    std::string name, version;
    auto bytes = Bytes(100, 5, StandIn("hx904l.bin", "v1.13"));
    ASSERT_TRUE(vu::ParseStandInHeader(bytes.data(), bytes.size(), &name, &version));
    EXPECT_EQ("hx904l.bin", name);
    EXPECT_EQ("v1.13", version);
    EXPECT_EQ("v1.13", vu::StandInVersion(bytes));

    auto loader = Bytes(100, 5, StandIn("loader_dsp.bin", "-"));
    EXPECT_EQ("", vu::StandInVersion(loader));
    // Cut before its line end, or without the magic: no header.
    EXPECT_FALSE(vu::ParseStandInHeader(bytes.data(), 20, nullptr, nullptr));
    bytes[0] = 'X';
    EXPECT_FALSE(vu::ParseStandInHeader(bytes.data(), bytes.size(), nullptr, nullptr));
}

} // namespace
