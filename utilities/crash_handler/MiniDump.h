#pragma once

#include "utilities/crash_handler/CrashFacts.h"

#include <cstdint>

// "MiniDump.dmp": this header, then stackSize raw bytes of the crashed thread's stack read from
// stackAddress upwards. All fields in the machine's byte order.
struct CMiniDumpHeader {
    char magic[8] = {'V', 'A', 'L', 'K', 'O', 'D', 'M', 'P'};
    uint32_t version = 1;
    uint32_t headerSize = sizeof(CMiniDumpHeader);
    int32_t signal = 0;
    int32_t signalCode = 0;
    uint32_t exceptionCode = 0;
    uint32_t reserved = 0;
    uint64_t faultAddress = 0;
    uint64_t processId = 0;
    uint64_t threadId = 0;
    int64_t timeSeconds = 0;
    CCrashRegisters registers;
    uint64_t stackAddress = 0;
    uint64_t stackSize = 0;
};

// The stack is dumped from this far below the stack pointer (the leaf functions' red zone) ...
constexpr uint64_t kMiniDumpRedZone = 128;
// ... for at most this many bytes, less where the stack's mapping ends.
constexpr uint64_t kMiniDumpMaxStack = 256 * 1024;

// Writes the dump to an open file. 0 on success, else the errno value of the failed write.
int WriteMiniDump(int fd, const CCrashFacts& facts);
