#pragma once

#include "utilities/crash_handler/CrashFacts.h"
#include "utilities/crash_handler/SignalSafeText.h"

#include <cstdint>

// The process's address space in bytes: reserved (mapped without access), committed (mapped with some
// access) and free (unmapped below the top of user space), with the largest free region.
struct CMemoryStatus {
    uint64_t reserved = 0;
    uint64_t committed = 0;
    uint64_t free = 0;
    uint64_t largestFree = 0;
};

// The top of a 64-bit process's user address space.
constexpr uint64_t kUserAddressTop = 0x7FFFFFFFF000;

// Walks a memory-map listing in the kernel's "/proc/<pid>/maps" form read from fd, without allocating.
CMemoryStatus ReadMemoryStatus(int fd);

// "0x<code> - <name>".
void FormatCrashReason(CSignalSafeText& out, uint32_t exceptionCode);

// The human-readable crash report, whole.
void FormatCrashReport(CSignalSafeText& out, const CProcessFacts& process, const CCrashFacts& crash,
                       const char* callStack, const CMemoryStatus& memory, bool dumpSaved);
