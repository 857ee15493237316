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
            ASSERT_TRUE(rig.setup.images.uartImage.Load(c.file, 0));
        }
        EXPECT_FALSE(rig.step.IsNeeded());
        rig.setup.plan.selected[MODULE_UART] = true;
        ASSERT_TRUE(rig.step.IsNeeded());

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_EQ(rig.setup.results[MODULE_UART], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.view.questions.empty());
        const auto image =
            Bytes(rig.setup.images.uartImage.GetImageData(0), rig.setup.images.uartImage.GetImageSize(0));
        ASSERT_EQ(image.size(), c.length);
        std::vector<uint8_t> wanted = {c.high, c.low};
        wanted.insert(wanted.end(), image.begin(), image.end());
        EXPECT_EQ(AfterLoader(HostBytes(o.traceFile), 3049), wanted);
        EXPECT_EQ(rig.unit->Memory().flash["uart"], image);
        // Still until the processor has confirmed, then full.
        EXPECT_EQ(rig.view.gauge, std::vector<int>{100});
        EXPECT_EQ(rig.view.LastLabel(), "UART Firmware Loaded Successfully");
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
        // The adapter pulled during the loader, then during the length: the
        // write that failed is named at once, and a retry on the port opened
        // again goes through.
        {"", {"write error: Input/output error", "download boot loader error"}, "Error", wxYES, nullptr, 19 + 100},
        {"",
         {"device signature: 1E 95 0F", "write error: Input/output error", "programing error"},
         "Program Error",
         wxYES,
         "checksum error",
         19 + 3049 + 1},
    };
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeUARTStep>(row, MODULE_UART, "UART", "Program OK", {},
                                           [](Rig& rig) { rig.setup.plan.selected[MODULE_UART] = true; });
}

TEST(UartEngine, TheGaugeStaysStillWhenTheProcessorFails)
{
    Rig rig;
    vu::UnitOptions o;
    o.faults.items["uart-bad-crc"] = -1;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_UART] = true;
    rig.view.answers = {wxCANCEL};
    EXPECT_EQ(rig.Run(), STEP_FINISHED);
    EXPECT_EQ(rig.setup.results[MODULE_UART], ModuleResult::ChecksumError);
    EXPECT_TRUE(rig.view.gauge.empty());
}

// An adapter pulled during an attempt comes back on its port only later:
// every retry tries to open the port again, not only the first.
TEST(UartEngine, EveryRetryOpensALostPortAgain)
{
    Rig rig;
    rig.StartUnit({});
    rig.setup.plan.selected[MODULE_UART] = true;
    // The port by a name that goes away with the adapter and comes back.
    TempDir links;
    const std::string name = links.File("ttyUSB0");
    std::filesystem::create_symlink(rig.unit->SlavePath(), name);
    rig.OpenPort(name, 115200);
    rig.setup.port->FailWritesAfter(19 + 100);
    std::filesystem::remove(name);
    rig.view.answers = {wxYES, wxYES};
    rig.view.beforeAnswer = [&] {
        if (!std::filesystem::exists(name))
            std::filesystem::create_symlink(rig.unit->SlavePath(), name);
    };

    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_UART], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.view.questions.size(), 2u);
    EXPECT_TRUE(
        rig.log.InOrder({"write error: Input/output error", "error opening " + name + ": No such file or directory",
                         "retry selected", "write error: the port is not open", name + " opened again",
                         "retry selected", "UART upgrade completed successfully"}));
}

} // namespace
