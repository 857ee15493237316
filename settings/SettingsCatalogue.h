// The 771 user settings the unit knows, with their defaults, in catalogue order.
#pragma once

#include <cstddef>

struct SettingDefault
{
    const char* key;   // group "." item
    const char* value; // default
};

const SettingDefault* GetSettingsCatalogue(size_t* count);
