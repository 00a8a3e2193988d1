#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One export of QEV_POS.so as the export table lists it, with a caller that passes each argument with the
// export's own type (arguments given as pointer-sized values in order).
struct QevExportRow {
    const char* exportName;
    const char* entryName;
    const char* gate;       // "yes", "no" or "signon"
    int32_t refused;        // the table's refused result
    const char* arguments;  // "I* O21 O21 V V"
    const char* flags;      // "+pump +handler=entry"
    int32_t (*call)(void* function, const intptr_t* arguments);
};

// Generated from the export table.
const std::vector<QevExportRow>& QevExportRows();
const std::vector<std::string>& QevEngineEntryNames();
