#pragma once

// What every generated export uses: the gate, the entry table, copies of input fields and refused answers.

#include "qev_pos/QEV_POS_Procs.h"

#include <cstdint>
#include <cstring>
#include <string>

#define QEV_POS_API extern "C" __attribute__((visibility("default")))

// The whole field, whatever it holds; a null field reads as zero bytes.
inline void CopyField(char* copy, const char* field, size_t size)
{
    if (field) {
        std::memcpy(copy, field, size);
    } else {
        std::memset(copy, 0, size);
    }
}

// Every byte of the field, without a terminating zero byte.
inline void FillField(char* field, size_t size, char fill)
{
    if (field) {
        std::memset(field, fill, size);
    }
}

inline void StoreInt(int32_t* target, int32_t value)
{
    if (target) {
        *target = value;
    }
}

inline int32_t ReadInt(const int32_t* source)
{
    return source ? *source : 0;
}

// Three bytes, least significant first, in the low three bytes of the result.
inline uint32_t ReadB3(const uint8_t* source)
{
    return source ? static_cast<uint32_t>(source[0] | (source[1] << 8) | (source[2] << 16)) : 0u;
}

// "***Warning, Error in " name ": " text, to the engine's log.
void WarnEngineFailure(const char* name, const char* text);

// Handles the calling thread's pending window messages, before the status queries that the terminal's
// window procedures may be waiting on.
void PumpCallerMessages();
