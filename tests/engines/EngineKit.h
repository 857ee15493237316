// An engine step without a window, the setup record it works on and what
// sits at the far end of its port: a virtual unit in this process or a
// scripted pseudo-terminal. Host and unit share one time scale, so the
// protocol's waits shrink together.
#pragma once

#include "LogLines.h"
#include "RecordingView.h"
#include "TempDir.h"

#include "app/UpgradeSetup.h"
#include "link/ComPort.h"
#include "link/Pty.h"
#include "link/RenesasBoot.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// The unit gives up on a silent host after 250 ms; the host's pause after
// an attempt (2 s) becomes 500 ms, its acknowledgement waits 2.5 s.
constexpr double kScale = 0.25;

inline std::vector<uint8_t> Bytes(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + length);
}

template <class Step>
class EngineRig
{
public:
    EngineRig()
    {
        setup.time.SetScale(kScale);
        setup.settingsBackupFolder = backups.File("settings");
        step.setup = &setup;
        step.view = &view;
    }
    ~EngineRig()
    {
        setup.port.reset();
        if (unit)
            EXPECT_EQ("", unit->Stop());
    }

    // A virtual unit with these options at the far end, the port open at
    // the speed its mode speaks, and the record filled as detection leaves
    // it for a unit that reports what the options say.
    void StartUnit(vu::UnitOptions options)
    {
        options.timeScale = kScale;
        if (options.stateDir.empty())
            options.stateDir = unitState.File("unit");
        unit = std::make_unique<vu::CVirtualUnit>(options);
        ASSERT_EQ("", unit->Start());
        const vu::UnitIdentity id = unit->Identity();
        OpenPort(unit->SlavePath(), id.mode == vu::UnitMode::BootLoader ? 9600 : 115200);
        setup.unitMode = id.mode == vu::UnitMode::BootLoader ? UNIT_BOOT_LOADER
                         : id.mode == vu::UnitMode::Recovery ? UNIT_RECOVERY
                                                             : UNIT_NORMAL;
        CBuildInfo& u = setup.unitBuild;
        u.SetModel(id.model);
        if (id.mode == vu::UnitMode::Normal)
        {
            u.SetHardwareConfig(id.videoConfig);
            u.SetBuild(id.build);
            const auto versions = unit->Memory().versions;
            auto it = versions.find("Main.Version");
            u.mainVersion = it == versions.end() ? "" : it->second;
            u.DetermineDSPBoard();
            setup.unitSerial = id.serial;
        }
        else
            u.SetBuild(id.build); // what the hardware page leaves for a unit that cannot say
        // Detection leaves a boot loader synchronised.
        if (id.mode == vu::UnitMode::BootLoader)
            ASSERT_EQ(renesas::Synchronise({setup.port.get()}, setup.time), 0);
        setup.targetBuild = u;
        setup.UpdateTargetVersions();
    }

    void OpenPort(const std::string& path, unsigned baud)
    {
        setup.port = std::make_unique<CComPort>();
        setup.port->SetTimeBase(&setup.time);
        ASSERT_TRUE(setup.port->Open(path, baud)) << setup.port->GetOpenError();
        setup.portName = path;
    }

    // The worker's body on this thread; where the wizard goes next.
    int Run()
    {
        step.Entry();
        return step.GetFinishTarget();
    }

    TempDir backups;
    TempDir unitState;
    CUpgradeSetup setup;
    RecordingView view;
    LogLines log;
    Step step;
    std::unique_ptr<vu::CVirtualUnit> unit;
};

} // namespace enginetest
