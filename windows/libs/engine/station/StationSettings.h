#pragma once

// A numeric setting of the linker ("Linker", "CommPort", the baud keys,
// "PowerThreshold"): its value, or 0 when it is missing.
long StationSetting(const char* key);
