// The KD560 video module's two processors against the virtual unit: the
// controller with its per-block sums, the VXP with its two drivers and
// flashes (the parallel image's head last), the fixed gauge segments with
// their glides, and each failure row ending in the question.
#include "EngineKit.h"

#include "engines/Vxp1Step.h"
#include "engines/Vxp2Step.h"

using namespace enginetest;

namespace {

vu::UnitOptions Kd560()
{
    vu::UnitOptions o;
    o.model = "R430";
    o.build = "R430_VXP_XM";
    o.versions["Main.Version"] = "v2.14";
    o.versions["Video.Version.MCU"] = "v1.05";
    o.versions["Video.Version.VXP"] = "v0.99";
    return o;
}

std::vector<uint8_t> McuImage(const CUpgradeSetup& setup)
{
    return Bytes(setup.images.vxp1Image.GetImageData(0), setup.images.vxp1Image.GetImageSize(0));
}

std::vector<uint8_t> VxpPart(const CUpgradeSetup& setup, int i)
{
    return Bytes(setup.images.vxp2Image.GetImageData(i), setup.images.vxp2Image.GetImageSize(i));
}

void ExpectVxpProgrammed(EngineRig<CUpgradeVXP2Step>& rig)
{
    const vu::UnitMemory memory = rig.unit->Memory();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(memory.flash.at("kd560-vxp-" + std::to_string(i)), VxpPart(rig.setup, i)) << i;
}

TEST(Kd560Engines, TheControllerIsProgrammedAndCheckedBlockByBlock)
{
    EngineRig<CUpgradeVXP1Step> rig;
    rig.StartUnit(Kd560());
    ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, VIDEO_BOARD_KD560);
    rig.setup.plan.selected[MODULE_VIDEO] = true;

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.setup.results[MODULE_VXP], ModuleResult::None);
    EXPECT_TRUE(rig.log.InOrder({"start KD560 MCU upgrade", "download boot loader OK", "program OK", "checksum OK",
                                 "KD560 MCU upgrade completed successfully"}));
    EXPECT_EQ(rig.unit->Memory().flash["kd560-mcu"], McuImage(rig.setup));
    EXPECT_EQ(rig.step.Query("Video.Version.MCU"), rig.setup.images.vxp1Image.GetVersion());
    ASSERT_EQ(rig.view.segments.size(), 1u);
    EXPECT_EQ(rig.view.segments[0], (std::vector<double>{0.429, 0.5, 0.071}));
    EXPECT_EQ(rig.view.selected, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rig.view.glides, (std::vector<std::pair<int, int>>{{100, 8500}, {100, 1400}}));
    EXPECT_EQ(rig.view.gauge.back(), -1); // full
    EXPECT_EQ(rig.view.LastLabel(), "Video MCU Firmware Loaded Successfully");
}

// Only the VXP ticked: the controller's step is passed by, and the VXP's
// leaves the controller's result alone.
TEST(Kd560Engines, TheVxpGetsBothFlashesWithTheParallelHeadLast)
{
    EngineRig<CUpgradeVXP2Step> rig;
    rig.StartUnit(Kd560());
    rig.setup.plan.selected[MODULE_VXP] = true;
    CUpgradeVXP1Step controller;
    controller.setup = &rig.setup;
    EXPECT_FALSE(controller.IsNeeded());
    EXPECT_TRUE(rig.step.IsNeeded());

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_VXP], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::None);
    EXPECT_TRUE(rig.log.InOrder({"start KD560 VXP upgrade", "download boot loader OK", "sending serial device driver",
                                 "programming serial flash", "program OK", "checksum OK",
                                 "sending parallel device driver", "programming parallel flash", "program OK",
                                 "checksum OK", "KD560 VXP upgrade completed successfully"}));
    // The unit stores the parallel head where it belongs only when it comes
    // after the rest, and checks the image from its first byte.
    ExpectVxpProgrammed(rig);
    EXPECT_EQ(rig.step.Query("Video.Version.VXP"), rig.setup.images.vxp2Image.GetVersion());
    ASSERT_EQ(rig.view.segments.size(), 1u);
    EXPECT_EQ(rig.view.segments[0], (std::vector<double>{0.053, 0.265, 0.295, 0.206, 0.001, 0.18}));
    EXPECT_EQ(rig.view.selected, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.view.glides, (std::vector<std::pair<int, int>>{{100, 6500}, {100, 36400}, {100, 22300}}));
    EXPECT_EQ(rig.view.gauge.back(), -1);
    EXPECT_EQ(rig.view.LastLabel(), "Video VXP Firmware Loaded Successfully");
}

TEST(Kd560Engines, EachControllerFailureIsLoggedRecordedAndAskedAbout)
{
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error", "skip step selected"}, "Error", wxNO},
        {"kd560-mcu-no-mode-ok", {"error initiating program mode"}, "Error", wxNO},
        {"kd560-mcu-no-erase-ok", {"error erasing flash", "terminate selected"}, "Erase Error", wxCANCEL},
        {"kd560-mcu-drop-ack=300", {"programming error", "retry selected"}, "Program Error", wxYES},
        // The right sum after a status other than 0x00; the replies for the
        // other blocks are still coming when the retry begins.
        {"kd560-mcu-bad-status=10", {"program OK", "checksum error", "retry selected"}, "Checksum Error", wxYES},
        {"kd560-mcu-bad-sum=703", {"program OK", "checksum error"}, "Checksum Error", wxNO},
        // Silent after the image.
        {"kd560-mcu-no-sum=0", {"program OK", "checksum error"}, "Checksum Error", wxNO},
        // The adapter pulled amid the blocks.
        {"",
         {"write error: Input/output error", "programming error"},
         "Program Error",
         wxYES,
         "checksum error",
         19 + 2415 + 3000},
    };
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeVXP1Step>(row, MODULE_VIDEO, "Video MCU", "Program OK", Kd560(), nullptr,
                                           [](EngineRig<CUpgradeVXP1Step>& rig) {
                                               EXPECT_EQ(rig.unit->Memory().flash["kd560-mcu"], McuImage(rig.setup));
                                           });
}

TEST(Kd560Engines, EachVxpFailureIsLoggedRecordedAndAskedAbout)
{
    // The serial image is blocks 0 to 1,072, the parallel image's tail 1,073
    // to 2,029 and its head block 2,030. A checksum that never comes takes
    // the same way as a wrong one, after a minute; the video board engines
    // show that case.
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error", "skip step selected"}, "Error", wxNO},
        {"kd560-vxp-no-ready=0", {"error initiating program mode"}, "Error", wxNO},
        {"kd560-vxp-no-driver-ok=0",
         {"sending serial device driver", "error loading serial device driver"},
         "Error",
         wxNO},
        {"kd560-vxp-drop-ack=500", {"programming serial flash", "programming error"}, "Program Error", wxNO},
        {"kd560-vxp-bad-crc=0",
         {"programming serial flash", "program OK", "checksum error", "retry selected"},
         "Checksum Error",
         wxYES},
        {"kd560-vxp-no-driver-ok=1",
         {"sending parallel device driver", "error loading parallel device driver"},
         "Error",
         wxNO},
        {"kd560-vxp-drop-ack=2030",
         {"programming parallel flash", "programming error", "retry selected"},
         "Program Error",
         wxYES},
        {"kd560-vxp-bad-crc=1", {"programming parallel flash", "program OK", "checksum error"}, "Checksum Error", wxNO},
        // The adapter pulled at the serial driver's length.
        {"",
         {"sending serial device driver", "write error: Input/output error", "error loading serial device driver"},
         "Error",
         wxYES,
         nullptr,
         19 + 4167},
    };
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeVXP2Step>(row, MODULE_VXP, "Video VXP", "Program OK", Kd560(), nullptr,
                                           ExpectVxpProgrammed);
}

} // namespace
