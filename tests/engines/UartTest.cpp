// The UART processor against the virtual unit: the length bytes and the
// image on the wire for the embedded image and a file, the signature in the
// log, the gauge that moves only on success, and every failure.
#include "EngineKit.h"
#include "ImageFiles.h"

#include "engines/UartStep.h"

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeUARTStep>;

TEST(UartEngine, SendsTheLengthThenTheWholeImage)
{
    TempDir files;
    const std::string hex = files.Write("uart.hex", Lines({HexRecord(0, 0x0100, {1, 2, 3, 4, 5, 6, 7, 8}),
                                                           HexRecord(0, 0x0FF0, {9, 10}), HexRecord(1, 0, {})},
                                                          "\n"));
    const struct
    {
        const char* what;
        const char* file; // null: the embedded image
        size_t length;
        uint8_t high, low;
    } cases[] = {
        {"embedded image", nullptr, 3792, 0x0E, 0xD0},
        {"image from a file", hex.c_str(), 4096, 0x10, 0x00},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        vu::UnitOptions o;
        o.traceFile = rig.unitState.File("trace.txt");
        rig.StartUnit(o);
        if (c.file)
        {
            ASSERT_TRUE(rig.setup.uartImage.Load(c.file, 0));
        }
        EXPECT_FALSE(rig.step.IsNeeded());
        rig.setup.selected[MODULE_UART] = true;
        ASSERT_TRUE(rig.step.IsNeeded());

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_EQ(rig.setup.results[MODULE_UART], "Program OK");
        EXPECT_TRUE(rig.view.questions.empty());
        const auto image = Bytes(rig.setup.uartImage.GetImageData(0), rig.setup.uartImage.GetImageSize(0));
        ASSERT_EQ(image.size(), c.length);
        std::vector<uint8_t> wanted = {c.high, c.low};
        wanted.insert(wanted.end(), image.begin(), image.end());
        EXPECT_EQ(AfterLoader(HostBytes(o.traceFile), 3049), wanted);
        EXPECT_EQ(rig.unit->Memory().flash["uart"], image);
        // Still until the processor has confirmed, then full.
        EXPECT_EQ(rig.view.gauge, std::vector<int>{100});
        EXPECT_EQ(rig.view.labels.back(), "UART Firmware Loaded Successfully");
        EXPECT_TRUE(rig.log.InOrder({"start UART upgrade", "download boot loader OK", "device signature: 1E 95 0F",
                                     "program OK", "checksum OK", "UART upgrade completed successfully"}));
    }
}

TEST(UartEngine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error"}, "Error"},
        {"uart-short-signature", {"error initiating program mode"}, "Error"},
        {"uart-no-ok", {"device signature: 1E 95 0F", "programing error"}, "Program Error", wxNO},
        {"uart-bad-crc", {"program OK", "checksum error"}, "Checksum Error"},
        {"uart-no-crc", {"timeout reading checksum", "checksum error"}, "Checksum Error", wxCANCEL},
    };
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeUARTStep>(row, MODULE_UART, "UART", "Program OK", {},
                                           [](Rig& rig) { rig.setup.selected[MODULE_UART] = true; });
}

TEST(UartEngine, TheGaugeStaysStillWhenTheProcessorFails)
{
    Rig rig;
    vu::UnitOptions o;
    o.faults.items["uart-bad-crc"] = -1;
    rig.StartUnit(o);
    rig.setup.selected[MODULE_UART] = true;
    rig.view.answers = {wxCANCEL};
    EXPECT_EQ(rig.Run(), STEP_FINISHED);
    EXPECT_EQ(rig.setup.results[MODULE_UART], "Checksum Error");
    EXPECT_TRUE(rig.view.gauge.empty());
}

} // namespace
