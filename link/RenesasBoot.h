// The main controller's built-in Renesas standard serial I/O boot loader: its
// command bytes, the synchronisation at 9,600 bits/s and the status read.
// Detection looks for it on every candidate port at once; the main
// controller engine synchronises with it on the unit's port.
#pragma once

#include "link/Timing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CComPort;

namespace renesas {

constexpr uint8_t kSyncFiller = 0x00;
constexpr uint8_t kBaud9600 = 0xB0;
constexpr uint8_t kBaud115200 = 0xB4;
constexpr uint8_t kVersionOutput = 0xFB;
constexpr uint8_t kIdCheck = 0xF5;
constexpr uint8_t kStatusRead = 0x70;
constexpr uint8_t kDownload = 0xFA;

// SRD bit 7: ready. SRD1 bits 3 and 2 both set: ID code verified.
constexpr uint8_t kSrdReady = 0x80;
constexpr uint8_t kSrd1IdVerified = 0x0C;

// Where the controller keeps its seven ID code bytes: 0x0FFFDF, sent low
// byte first in the ID check command.
constexpr uint8_t kIdAddress[3] = {0xDF, 0xFF, 0x0F};
using IdCode = std::array<uint8_t, 7>;
// What the units hold unless a technician configures another value.
constexpr IdCode kDefaultIdCode = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The status registers as the boot loader reported them.
struct Status
{
    size_t received = 0; // how many bytes came (2 for a real answer)
    uint8_t srd = 0;
    uint8_t srd1 = 0;

    bool Ready() const { return received == 2 && (srd & kSrdReady) != 0; }
    bool IdVerified() const { return Ready() && (srd1 & kSrd1IdVerified) == kSrd1IdVerified; }
};

// Sends the status command and reads the answer: up to maxBytes within
// timeoutMs (the probe reads up to 256, so that a talkative peer that is
// no boot loader does not pass for one).
Status ReadStatus(CComPort& port, size_t maxBytes, unsigned timeoutMs);

// Synchronises with a boot loader on any of the ports, all at 9,600 bits/s:
// up to two tries 2 s apart of sixteen filler bytes 20 ms apart, the speed
// code 0xB0, and, on every port whose echo has already arrived 100 ms
// later, a status read that must show the loader ready. Pauses go through
// time. Returns the index of the first port that answered, or -1.
int Synchronise(const std::vector<CComPort*>& ports, const qwj::CTimeBase& time);

} // namespace renesas
