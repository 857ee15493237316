#include "link/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32, CheckValueAndRunningForm)
{
    const char* text = "123456789";
    EXPECT_EQ(crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(crc32(text, 0), 0u);
    // Feeding the bytes in two pieces gives the same value as in one.
    EXPECT_EQ(crc32Update(crc32Update(0, text, 4), text + 4, 5), 0xCBF43926u);
}
