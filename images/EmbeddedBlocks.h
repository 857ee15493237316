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
