#pragma once

#include <cstdint>

// The general registers of the crashed thread, in the kernel's signal-context order.
struct CCrashRegisters {
    uint64_t r8 = 0;
    uint64_t r9 = 0;
    uint64_t r10 = 0;
    uint64_t r11 = 0;
    uint64_t r12 = 0;
    uint64_t r13 = 0;
    uint64_t r14 = 0;
    uint64_t r15 = 0;
    uint64_t rdi = 0;
    uint64_t rsi = 0;
    uint64_t rbp = 0;
    uint64_t rbx = 0;
    uint64_t rdx = 0;
    uint64_t rax = 0;
    uint64_t rcx = 0;
    uint64_t rsp = 0;
    uint64_t rip = 0;
    uint64_t eflags = 0;
    // CS, GS, FS and SS, 16 bits each from the lowest.
    uint64_t csgsfs = 0;
    uint64_t error = 0;
    uint64_t trapNumber = 0;
    uint64_t oldMask = 0;
    uint64_t cr2 = 0;
};

// What one crash is known by, gathered once on the crashing thread.
struct CCrashFacts {
    int signal = 0;
    int signalCode = 0;
    uint32_t exceptionCode = 0;
    // The address the faulting access used; 0 when the signal came from another process.
    uint64_t faultAddress = 0;
    bool writeAccess = false;
    bool hasRegisters = false;
    CCrashRegisters registers;
    uint16_t ds = 0;
    uint16_t es = 0;
    int processId = 0;
    int threadId = 0;
    int64_t timeSeconds = 0;
    int milliseconds = 0;
};

// Facts of the process that cannot be read safely inside a signal handler, read when the handler is installed.
struct CProcessFacts {
    char programName[256] = "";
    uint64_t baseAddress = 0;
    int cpuCount = 0;
    int processorType = 0;
    // Local time minus UTC at the time of reading.
    int64_t utcOffsetSeconds = 0;
};

void CaptureProcessFacts(CProcessFacts& facts);

// Fills the facts from the handler's arguments; context is the handler's ucontext_t, may be null.
void CollectCrashFacts(int signal, const void* signalInfo, const void* context, CCrashFacts& facts);
