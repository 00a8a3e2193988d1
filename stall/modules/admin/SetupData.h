#pragma once

#include <cstdint>
#include <vector>

// The set-up wizard's payloads, shared by the admin module and the admin UI mode: neither side depends on
// the other.

// The seven set-up values in the order the summary screen shows them.
struct SetupValues {
    int32_t orientation = 0;  // 0 to 3
    int32_t stallType = 0;    // 0 Standard, 1 Patio, 2 DriveThru
    int32_t networkType = 0;  // 0 Wireless, 1 Wired
    int32_t stallNumber = -1;
    int32_t storeNumber = -1;
    int32_t timeZone = 0;           // 0 Eastern, 1 Central, 2 Mountain, 3 Pacific
    int32_t redButtonProvider = 0;  // 0 IDTECH, 1 TARVEX
};
static_assert(sizeof(SetupValues) == 7 * sizeof(int32_t), "the summary block is seven 32-bit values");

// What one wizard screen sends ("DATA" "/setup/..."): its ints in the screen's order (orientation: one;
// hardware: stall type, network type; identity: stall number, store number; time zone: one; red button: one).
struct SetupData {
    std::vector<int32_t> values;
};
