#pragma once

#include <cstdint>

// The exception codes crash reports name; a signal is reported under the code of the fault it stands for.
constexpr uint32_t kExceptionGuardPage = 0x80000001;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionSingleStep = 0x80000004;
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionInvalidHandle = 0xC0000008;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionNoncontinuableException = 0xC0000025;
constexpr uint32_t kExceptionInvalidDisposition = 0xC0000026;
constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kExceptionFltDenormalOperand = 0xC000008D;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr uint32_t kExceptionFltStackCheck = 0xC0000092;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;

// A fault this close to the stack pointer is taken for the stack's guard page.
constexpr uint64_t kStackGuardReach = 64 * 1024;

// The name of an exception code, "UNKNOWN" for any code outside the table.
const char* GetExceptionName(uint32_t code);

// The exception code a signal stands for. signalCode is the kernel's si_code; faultAddress and
// stackPointer tell a stack overflow from other access violations. A signal with no code of its own
// (SIGABRT, or a SIGFPE sent by another process) is reported under its signal number, named "UNKNOWN".
uint32_t ExceptionCodeFromSignal(int signal, int signalCode, uint64_t faultAddress, uint64_t stackPointer);
