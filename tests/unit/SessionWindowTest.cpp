// Every loader that takes acknowledged blocks holds only so many of them: a
// host that keeps its window is served, at any speed; one that sends further
// ahead gets an "OK" missing, as from a receiver whose buffer overran.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

// The host's side up to the first block of the stream.
using Prelude = bool (*)(UnitRig& rig, size_t length);

struct WindowRow
{
    const char* session;
    size_t loaderLength;
    Prelude prelude;
    size_t block;
    size_t window; // blocks the host may have unacknowledged
    size_t length; // of the stream
};

void PrintTo(const WindowRow& row, std::ostream* os)
{
    *os << row.session;
}

bool MainPrelude(UnitRig& rig, size_t)
{
    return rig.Announced("Main.Upgrade=MCU");
}

bool Dx740Prelude(UnitRig& rig, size_t)
{
    if (!rig.Announced("Main.Upgrade=DX740"))
        return false;
    rig.Write(Bytes(8, 1));
    return rig.ExpectOK();
}

bool Hx904Prelude(UnitRig& rig, size_t)
{
    if (!rig.Announced("Main.Upgrade=HX904"))
        return false;
    rig.port.WriteByte(0x00);
    return rig.ExpectOK();
}

// Sector 0 marked: one sector of blocks.
bool Hx904LPrelude(UnitRig& rig, size_t)
{
    if (!rig.Announced("Main.Upgrade=HX904L"))
        return false;
    rig.port.WriteByte(0x00);
    uint8_t checksums[112 * 4];
    if (!rig.port.Read(checksums, sizeof checksums, nullptr, kReplyMs))
        return false;
    std::vector<uint8_t> map(112, 0);
    map[0] = 1;
    rig.Write(map);
    return rig.ExpectOK();
}

bool Kd570McuPrelude(UnitRig& rig, size_t length)
{
    if (!rig.Announced("Main.Upgrade=KD570") || !rig.port.ScanFor("BOOT", 4, kReplyMs))
        return false;
    rig.WriteU32(static_cast<uint32_t>(length));
    return rig.ExpectOK();
}

// An empty MCU component, then the first SPI flash.
bool Kd570SpiPrelude(UnitRig& rig, size_t length)
{
    if (!Kd570McuPrelude(rig, 0))
        return false;
    rig.WriteU32(static_cast<uint32_t>(length));
    return rig.ExpectOK();
}

bool Kd560McuPrelude(UnitRig& rig, size_t)
{
    return rig.Announced("Video.Upgrade=MCU") && rig.ExpectOK() && rig.ExpectOK();
}

// The serial flash, after a driver of 16 bytes.
bool VxpPrelude(UnitRig& rig, size_t length)
{
    if (!rig.Announced("Video.Upgrade=VXP") || !rig.ExpectOK())
        return false;
    rig.WriteU32(16);
    rig.Write(Bytes(16, 2));
    if (!rig.ExpectOK())
        return false;
    rig.WriteU32(static_cast<uint32_t>(length));
    return true;
}

// Where the host chooses the length: three windows and a short block.
const WindowRow kRows[] = {
    {"main", 2827, MainPrelude, 1024, 8, 133120},
    {"dx740", 1695, Dx740Prelude, 256, 32, 3 * 32 * 256 + 100},
    {"hx904", 2291, Hx904Prelude, 128, 64, 524288},
    {"hx904l", 2431, Hx904LPrelude, 128, 64, 65536},
    {"kd570_mcu", 2159, Kd570McuPrelude, 512, 4, 3 * 4 * 512 + 100},
    {"kd570_spi", 2159, Kd570SpiPrelude, 256, 8, 3 * 8 * 256 + 100},
    {"kd560_mcu", 2415, Kd560McuPrelude, 128, 64, 90112},
    {"kd560_vxp", 4167, VxpPrelude, 256, 28, 3 * 28 * 256 + 100},
};

// How far ahead of the acknowledgements the host sends.
enum class Ahead
{
    Window,    // as far as the window allows
    OneBeyond, // one block further
    AllAtOnce, // the whole stream without waiting
};

const char* const kAheadNames[] = {"window", "one_beyond", "all_at_once"};

void PrintTo(Ahead ahead, std::ostream* os)
{
    *os << kAheadNames[static_cast<int>(ahead)];
}

using WindowCase = std::tuple<WindowRow, Ahead>;

class SessionWindow : public ::testing::TestWithParam<WindowCase>
{
protected:
    void Check(bool paced)
    {
        const WindowRow& row = std::get<0>(GetParam());
        const Ahead ahead = std::get<1>(GetParam());
        UnitRig rig;
        rig.pacing = paced;
        ASSERT_TRUE(rig.Start(row.loaderLength));
        ASSERT_TRUE(row.prelude(rig, row.length));

        const std::vector<uint8_t> stream = Bytes(row.length, 3);
        const size_t window = ahead == Ahead::Window      ? row.window
                              : ahead == Ahead::OneBeyond ? row.window + 1
                                                          : stream.size();
        // The acknowledgements come at once or never; a second is plenty.
        const bool acknowledged = rig.SendBlocks(stream.data(), stream.size(), row.block, window * row.block, 1000);
        EXPECT_EQ(ahead == Ahead::Window, acknowledged);
        EXPECT_TRUE(rig.Finished(5000));
        EXPECT_EQ(ahead == Ahead::Window ? 0u : 1u, rig.Counters().windowOverruns);
    }
};

TEST_P(SessionWindow, OnlyAHostKeepingItsWindowIsAcknowledged)
{
    Check(false);
}

std::string WindowCaseName(const ::testing::TestParamInfo<WindowCase>& info)
{
    return std::string(std::get<0>(info.param).session) + "_" + kAheadNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, SessionWindow,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Ahead::Window, Ahead::OneBeyond, Ahead::AllAtOnce)),
                         WindowCaseName);

// At the line's own speed the acknowledgements lag behind their blocks, as
// a flash write makes them; a host keeping its window must still be served,
// and one beyond it still refused. The rows whose length the host chooses.
class SessionWindowPaced : public SessionWindow
{};

TEST_P(SessionWindowPaced, OnlyAHostKeepingItsWindowIsAcknowledged)
{
    Check(true);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionWindowPaced,
                         ::testing::Combine(::testing::Values(kRows[1], kRows[4], kRows[5], kRows[7]),
                                            ::testing::Values(Ahead::Window, Ahead::OneBeyond)),
                         WindowCaseName);

} // namespace
