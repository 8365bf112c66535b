#pragma once

#include <cstdint>

// The program's three settings, kept in quillane.ini in the working directory.
struct ConfigDataStruct {
    std::int16_t sortby = 1; // order of the event setup list: 1 by date, 2 by name
    char SoundFile[80] = {};
    std::int16_t SoundEnabled = 1;
};

// Sets the defaults, then applies quillane.ini when it can be read.
void Read_ini(ConfigDataStruct* config);
// Replaces quillane.ini with the three settings. 1 on success; on failure the old file is
// left whole and 0 returned.
int Write_ini(const ConfigDataStruct* config);
