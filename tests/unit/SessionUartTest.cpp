// The UART processor's loader: signature, length and image, "OK", CRC-32.
// The host is the UART engine.
#include "SessionTestKit.h"

#include "engines/UartStep.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeUARTStep>;

// Selecting the module is the only preparation; this serves the direct test and, as
// CheckFaultCase's prepare step, every fault row.
void UseModule(Rig& rig)
{
    rig.setup.plan.selected[MODULE_UART] = true;
}

TEST(SessionUart, ImageIsStoredAndChecked)
{
    Rig rig;
    // Default options: unlike the other modules' tests, no build or hardware word is set for the
    // unit.
    rig.StartUnit({});
    UseModule(rig);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_UART], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.InOrder({"device signature: 1E 95 0F", "checksum OK"}));
    EXPECT_TRUE(BackInNormalOperation(rig));
    const vu::UnitMemory memory = rig.unit->Memory();
    // The unit's stored "uart" flash must match component 0 of the image byte for byte.
    EXPECT_EQ(enginetest::Bytes(rig.setup.images.uartImage.GetImageData(0), rig.setup.images.uartImage.GetImageSize(0)),
              memory.flash.at("uart"));
    EXPECT_EQ("v1.05", memory.versions.at("UART.Version"));
}

class SessionUartFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionUartFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeUARTStep>(GetParam(), MODULE_UART, {}, UseModule);
}

// A value of -1 leaves the number out of the test name. For example, the first row is named
// "silent_loader_3049" and "uart-no-ok" becomes "uart_no_ok". The "uart-bad-crc" row also requires
// "program OK" before its checksum error.
const FaultCase kUartFaults[] = {
    {"silent-loader", 3049, "download boot loader error"},
    {"uart-short-signature", -1, "error initiating program mode"},
    {"uart-no-ok", -1, "programing error"},
    {"uart-bad-crc", -1, "checksum error", "program OK"},
    {"uart-no-crc", -1, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionUartFaults, ::testing::ValuesIn(kUartFaults), CaseName);

} // namespace
