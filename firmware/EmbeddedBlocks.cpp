#include "firmware/EmbeddedBlocks.h"

#include <cstring>

// The table and the blocks it points at are generated at build time (see
// CMakeLists.txt); the data stays where the assembler put it.
extern const EmbeddedBlock kEmbeddedBlocks[];
extern const size_t kEmbeddedBlockCount;

const EmbeddedBlock* FindEmbeddedBlock(const char* name)
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < kEmbeddedBlockCount; ++i)
        if (std::strcmp(kEmbeddedBlocks[i].name, name) == 0)
            return &kEmbeddedBlocks[i];
    return nullptr;
}

const EmbeddedBlock* GetEmbeddedBlocks(size_t* count)
{
    if (count)
        *count = kEmbeddedBlockCount;
    return kEmbeddedBlocks;
}

bool AnyStandInBlocks()
{
    for (size_t i = 0; i < kEmbeddedBlockCount; ++i)
        if (kEmbeddedBlocks[i].standIn)
            return true;
    return false;
}
