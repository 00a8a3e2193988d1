/*
 * Translates a signal into the exception code that reports show, and that code into its name.
 * ExceptionCodeFromSignal first tests a segmentation fault for a stack overflow, then searches a
 * table of signals, and falls back to the signal number. GetExceptionName searches a second table.
 * Both only read constant data, so the crash handler can call them.
 */
#include "utilities/crash_handler/ExceptionCodes.h"

#include <csignal>

namespace {

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// Also names codes that no signal is mapped to. A code newly added to the signal table needs a row
// here, or it is reported as "UNKNOWN".
constexpr ExceptionName kExceptionNames[] = {
    {kExceptionGuardPage, "EXCEPTION_GUARD_PAGE"},
    {kExceptionDatatypeMisalignment, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {kExceptionBreakpoint, "EXCEPTION_BREAKPOINT"},
    {kExceptionSingleStep, "EXCEPTION_SINGLE_STEP"},
    {kExceptionAccessViolation, "EXCEPTION_ACCESS_VIOLATION"},
    {kExceptionInPageError, "EXCEPTION_IN_PAGE_ERROR"},
    {kExceptionInvalidHandle, "EXCEPTION_INVALID_HANDLE"},
    {kExceptionIllegalInstruction, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {kExceptionNoncontinuableException, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {kExceptionInvalidDisposition, "EXCEPTION_INVALID_DISPOSITION"},
    {kExceptionArrayBoundsExceeded, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {kExceptionFltDenormalOperand, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {kExceptionFltDivideByZero, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {kExceptionFltInexactResult, "EXCEPTION_FLT_INEXACT_RESULT"},
    {kExceptionFltInvalidOperation, "EXCEPTION_FLT_INVALID_OPERATION"},
    {kExceptionFltOverflow, "EXCEPTION_FLT_OVERFLOW"},
    {kExceptionFltStackCheck, "EXCEPTION_FLT_STACK_CHECK"},
    {kExceptionFltUnderflow, "EXCEPTION_FLT_UNDERFLOW"},
    {kExceptionIntDivideByZero, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {kExceptionIntOverflow, "EXCEPTION_INT_OVERFLOW"},
    {kExceptionPrivInstruction, "EXCEPTION_PRIV_INSTRUCTION"},
    {kExceptionStackOverflow, "EXCEPTION_STACK_OVERFLOW"},
};

// Wildcard for signalCode. It must differ from any real si_code, which is positive for kernel
// faults and zero or a small negative number for sent signals.
constexpr int kAnyCode = -1000;

struct SignalException {
    int signal;
    int signalCode;
    uint32_t code;
};

// First match wins, so each signal's catch-all row comes last.
constexpr SignalException kSignalExceptions[] = {
    {SIGSEGV, kAnyCode, kExceptionAccessViolation},
    {SIGBUS, BUS_ADRALN, kExceptionDatatypeMisalignment},
    {SIGBUS, kAnyCode, kExceptionInPageError},
    {SIGILL, ILL_PRVOPC, kExceptionPrivInstruction},
    {SIGILL, ILL_PRVREG, kExceptionPrivInstruction},
    {SIGILL, kAnyCode, kExceptionIllegalInstruction},
    {SIGFPE, FPE_INTDIV, kExceptionIntDivideByZero},
    {SIGFPE, FPE_INTOVF, kExceptionIntOverflow},
    {SIGFPE, FPE_FLTDIV, kExceptionFltDivideByZero},
    {SIGFPE, FPE_FLTOVF, kExceptionFltOverflow},
    {SIGFPE, FPE_FLTUND, kExceptionFltUnderflow},
    {SIGFPE, FPE_FLTRES, kExceptionFltInexactResult},
    {SIGFPE, FPE_FLTINV, kExceptionFltInvalidOperation},
    {SIGFPE, FPE_FLTSUB, kExceptionArrayBoundsExceeded},
    {SIGTRAP, TRAP_TRACE, kExceptionSingleStep},
    {SIGTRAP, TRAP_HWBKPT, kExceptionSingleStep},
    {SIGTRAP, kAnyCode, kExceptionBreakpoint},
};

// Only a fault the kernel raised (positive si_code) has a fault address.
bool IsStackGuardFault(int signalCode, uint64_t faultAddress, uint64_t stackPointer)
{
    // A sent signal arrives with address 0, and without a context the stack pointer is 0 too; this
    // test keeps that pair from passing as a distance of 0.
    if (signalCode != SEGV_MAPERR && signalCode != SEGV_ACCERR) {
        return false;
    }
    // The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping. A
    // fault 8 bytes below the stack pointer gives 8 and counts; one exactly 65536 bytes away does
    // not.
    const uint64_t distance = faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
    return distance < kStackGuardReach;
}

}  // namespace

const char* GetExceptionName(uint32_t code)
{
    for (const ExceptionName& entry : kExceptionNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    // Callers can append the result without a null check.
    return "UNKNOWN";
}

uint32_t ExceptionCodeFromSignal(int signal, int signalCode, uint64_t faultAddress, uint64_t stackPointer)
{
    // Has to come before the table, whose SIGSEGV row matches any code and would report an access
    // violation.
    if (signal == SIGSEGV && IsStackGuardFault(signalCode, faultAddress, stackPointer)) {
        return kExceptionStackOverflow;
    }
    // SIGBUS with BUS_ADRALN stops at the misalignment row; with any other code it goes on to the
    // in-page error row.
    for (const SignalException& entry : kSignalExceptions) {
        if (entry.signal == signal && (entry.signalCode == kAnyCode || entry.signalCode == signalCode)) {
            return entry.code;
        }
    }
    // Signal numbers are far below the table's codes, which start at 0x80000001, so the two cannot
    // be confused.
    return static_cast<uint32_t>(signal);
}
