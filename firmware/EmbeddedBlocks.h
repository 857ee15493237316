// The firmware images and loader programs carried inside the program. Each
// block is either a real file embedded at build time or a generated stand-in
// that starts with the text "QWJ2-STANDIN <name> <version>\n".
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedBlock
{
    const char* name;    // file name in firmware/, e.g. "mcu_R410_HX21_DAB.bin"
    const uint8_t* data; // read-only, never copied
    size_t size;
    bool standIn;
};

// Null when the name is unknown.
const EmbeddedBlock* FindEmbeddedBlock(const char* name);
const EmbeddedBlock* GetEmbeddedBlocks(size_t* count);
// True when any block is a stand-in: such a build must never program a real unit.
bool AnyStandInBlocks();

// Names of the loader programs and the DX710 boot-loader image, as the engines
// and the virtual unit look them up. firmware/README.md lists every block.
namespace blocks {
constexpr const char kMcuStage1[] = "loader_mcu_stage1.bin"; // 139 bytes
constexpr const char kMcuStage2[] = "loader_mcu_stage2.bin"; // 2,827 bytes
constexpr const char kDspLoader[] = "loader_dsp.bin";        // 2,321 bytes
constexpr const char kDx710Boot[] = "dx710_boot.bin";        // 8,198 words, host order
constexpr const char kDx740Loader[] = "loader_dx740.bin";    // 1,695 bytes
constexpr const char kHx904lLoader[] = "loader_hx904l.bin";  // 2,431 bytes
constexpr const char kHx904Loader[] = "loader_hx904.bin";    // 2,291 bytes
constexpr const char kKd570Loader[] = "loader_kd570.bin";    // 2,159 bytes
constexpr const char kVxp1Loader[] = "loader_vxp1.bin";      // 2,415 bytes
constexpr const char kVxp2Loader[] = "loader_vxp2.bin";      // 4,167 bytes
constexpr const char kUartLoader[] = "loader_uart.bin";      // 3,049 bytes
constexpr const char kVelmoLoader[] = "loader_velmo.bin";    // 2,187 bytes
} // namespace blocks
