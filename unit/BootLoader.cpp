// The main controller's Renesas standard serial I/O boot loader: sixteen
// zero bytes and 0xB0 at 9,600 baud synchronise it; then one command byte
// each (status, version, speed, ID check, download). A program downloaded
// with a good checksum after a verified ID code runs: the first-stage loader
// takes the 2,827-byte second stage, which announces itself and receives
// the main image.
#include "unit/McuSession.h"
#include "unit/UnitCore.h"

#include "firmware/EmbeddedBlocks.h"

#include <cstring>

namespace vu {

namespace {

constexpr unsigned kBootBaud = 9600;
constexpr unsigned kRates[] = {9600, 19200, 38400, 57600, 115200}; // 0xB0 .. 0xB4
constexpr size_t kSyncZeros = 16;
constexpr char kVersion[] = "VER.2.01"; // 8 characters

// Status register SRD and SRD1 bits.
constexpr uint8_t kSrdReady = 0x80;
constexpr uint8_t kSrd1ChecksumMatch = 0x10;
constexpr uint8_t kSrd1IdMask = 0x0C;
constexpr uint8_t kSrd1IdVerified = 0x0C;
constexpr uint8_t kSrd1IdMismatch = 0x04;

// The address of the first ID byte, low byte first, and the count.
constexpr uint8_t kIdAddressAndCount[] = {0xDF, 0xFF, 0x0F, 0x07};

constexpr size_t kStage1Length = 139;

// A program of the right length, and, when it is a generated stand-in, the
// one it names: anything else would not run.
bool IsProgram(const std::vector<uint8_t>& data, size_t length, const char* standInName)
{
    std::string name;
    if (data.size() != length)
        return false;
    return !ParseStandInHeader(data.data(), data.size(), &name, nullptr) || name == standInName;
}

} // namespace

void CVirtualUnit::Impl::RunBootLoader()
{
    line->SetUnitBaud(kBootBaud);
    bool synced = false;
    size_t zeros = 0;
    bool idChecked = false;
    uint8_t srd1 = 0;
    bool attempted = false;
    // Inside an attempt: what the host's silence (or the first stage taking
    // over) ends, counted as a loader entered and then left.
    bool busy = false;
    auto enter = [&] {
        if (!busy && (attempted || line->GetUnitBaud() != kBootBaud))
        {
            busy = true;
            Count([](UnitCounters& k) { ++k.loadersEntered; });
        }
    };
    auto leave = [&] {
        if (busy)
        {
            busy = false;
            Count([](UnitCounters& k) { ++k.loadersLeft; });
        }
    };
    auto restart = [&] {
        line->SetUnitBaud(kBootBaud);
        synced = false;
        zeros = 0;
        idChecked = false;
        srd1 = 0;
    };

    while (!line->StopRequested() && Mode() == UnitMode::BootLoader)
    {
        uint8_t c;
        if (!line->Read(&c, 1, line->SilenceMs()))
        {
            // The unit cannot see a power cycle; a silent host after a speed
            // change stands for the one the loader asks the user for.
            if (!line->StopRequested() && line->GetUnitBaud() != kBootBaud)
            {
                line->Note("boot loader restarts at 9,600 baud");
                restart();
            }
            // An attempt that went past the probe is over.
            if (attempted)
            {
                attempted = false;
                EndAttempt();
            }
            if (!line->StopRequested())
                leave();
            continue;
        }
        const UnitFaults faults = Faults();
        if (faults.Has("silent"))
            continue;
        if (!synced)
        {
            if (c == 0x00)
                ++zeros;
            else if (c == 0xB0 && zeros >= kSyncZeros && !faults.Has("renesas-no-sync"))
            {
                synced = true;
                line->Write(&c, 1);
                Count([](UnitCounters& k) { ++k.bootLoaderSyncs; });
            }
            else
                zeros = 0;
            continue;
        }
        CSessionIo io(*line, faults, "renesas-");
        attempted = attempted || c == 0xFB || c == 0xB4 || c == 0xF5 || c == 0xFA;
        enter();
        switch (c)
        {
        case 0xB0:
        case 0xB1:
        case 0xB2:
        case 0xB3:
        case 0xB4:
            if ((c == 0xB0 && io.Fault("no-sync")) || (c == 0xB4 && io.Fault("no-b4-echo")))
                break;
            line->Write(&c, 1);
            line->SetUnitBaud(kRates[c - 0xB0]);
            enter();
            break;
        case 0x70: {
            uint8_t status[2] = {kSrdReady, srd1};
            if (idChecked && io.Fault("not-ready"))
                status[0] = 0;
            line->Write(status, 2);
            break;
        }
        case 0x50: // clear status
            srd1 &= kSrd1IdMask;
            break;
        case 0xFB:
            if (!io.Fault("no-version"))
                line->Write(kVersion, 8);
            break;
        case 0xF5: {
            uint8_t check[11];
            if (!io.Receive(check, sizeof check))
                break;
            IdCode code;
            {
                std::lock_guard<std::mutex> guard(lock);
                code = identity.idCode;
            }
            const bool match = std::memcmp(check, kIdAddressAndCount, 4) == 0 &&
                               std::memcmp(check + 4, code.data(), code.size()) == 0 && !io.Fault("id-reject");
            srd1 = static_cast<uint8_t>((srd1 & ~kSrd1IdMask) | (match ? kSrd1IdVerified : kSrd1IdMismatch));
            idChecked = true;
            break;
        }
        case 0xFA: {
            uint8_t head[3];
            if (!io.Receive(head, sizeof head))
                break;
            std::vector<uint8_t> program(head[0] | head[1] << 8);
            if (!io.Receive(program.data(), program.size()))
                break;
            // Without a verified ID code the loader keeps its memory to itself.
            if ((srd1 & kSrd1IdMask) != kSrd1IdVerified)
                break;
            uint8_t sum = 0;
            for (uint8_t b : program)
                sum = static_cast<uint8_t>(sum + b);
            if (sum != head[2])
            {
                srd1 &= static_cast<uint8_t>(~kSrd1ChecksumMatch);
                break;
            }
            srd1 |= kSrd1ChecksumMatch;
            if (RunFirstStage(program))
            {
                SetMode(UnitMode::Normal);
                leave();
                return;
            }
            // The program in RAM is gone with the next power cycle.
            restart();
            break;
        }
        default:
            break; // commands the loader does not need here
        }
    }
}

bool CVirtualUnit::Impl::RunFirstStage(const std::vector<uint8_t>& program)
{
    const UnitFaults faults = Faults();
    CSessionIo io(*line, faults, "renesas-");
    std::vector<uint8_t> stage2(kMcuLoaderLength);
    if (!IsProgram(program, kStage1Length, blocks::kMcuStage1) || !io.Receive(stage2.data(), stage2.size()) ||
        !IsProgram(stage2, kMcuLoaderLength, blocks::kMcuStage2))
    {
        line->Note("boot loader download did not start a main controller loader");
        io.FallSilent();
        return false;
    }
    CMcuSession session;
    RunSession(session);
    return session.GetOutcome() == CMcuSession::Outcome::Completed;
}

} // namespace vu
