/*
 * Checks two translations: an exception code to its printable name, and a POSIX signal to an
 * exception code. The signal test runs a table of cases through ExceptionCodeFromSignal, which
 * weighs the signal, its si_code and the distance between fault address and stack pointer. A last
 * check joins both steps, feeding a mapped signal to the name lookup.
 */
#include "utilities/crash_handler/ExceptionCodes.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ExceptionCodes, NamesTheCodesOfTheTableAndNothingElse)
{
    EXPECT_STREQ(GetExceptionName(0x80000001), "EXCEPTION_GUARD_PAGE");
    EXPECT_STREQ(GetExceptionName(0xC0000005), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(GetExceptionName(0xC0000094), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(GetExceptionName(0xE0000001), "UNKNOWN");
    // This number sits close to listed codes such as 0xC0000005, so a lookup by range or nearest
    // entry would fail here.
    EXPECT_STREQ(GetExceptionName(0xC0000007), "UNKNOWN");
    EXPECT_STREQ(GetExceptionName(0), "UNKNOWN");
}

struct SignalCase {
    const char* name;
    int signal;
    int signalCode;
    uint64_t faultAddress;
    uint64_t stackPointer;
    // A signal with no matching exception keeps its own number, as the SIGABRT row and the SIGFPE
    // row with SI_USER show.
    uint32_t expected;
};

// Shared by all rows, so the stack rows can give their fault address as an offset from it.
constexpr uint64_t kStack = 0x7FFC00100000;

TEST(ExceptionCodes, MapsSignalsToTheFaultTheyStandFor)
{
    // For SIGSEGV the distance decides, not the si_code: SEGV_MAPERR and SEGV_ACCERR both occur
    // with either result. An address 8 below the stack pointer or 4000 above it is an overflow,
    // while one exactly kStackGuardReach below is already an access violation.
    const SignalCase cases[] = {
        {"null write", SIGSEGV, SEGV_MAPERR, 0, kStack, kExceptionAccessViolation},
        {"write to read-only page", SIGSEGV, SEGV_ACCERR, 0x555500001000, kStack, kExceptionAccessViolation},
        {"general protection", SIGSEGV, SI_KERNEL, 0, kStack, kExceptionAccessViolation},
        {"sent by another process", SIGSEGV, SI_USER, 0, kStack, kExceptionAccessViolation},
        {"push into the guard page", SIGSEGV, SEGV_MAPERR, kStack - 8, kStack, kExceptionStackOverflow},
        {"big frame past the guard page", SIGSEGV, SEGV_ACCERR, kStack + 4000, kStack, kExceptionStackOverflow},
        {"just out of guard reach", SIGSEGV, SEGV_MAPERR, kStack - kStackGuardReach, kStack, kExceptionAccessViolation},
        {"misaligned", SIGBUS, BUS_ADRALN, 0x1001, kStack, kExceptionDatatypeMisalignment},
        {"mapped file shrunk", SIGBUS, BUS_ADRERR, 0x7F0000000000, kStack, kExceptionInPageError},
        {"integer division by zero", SIGFPE, FPE_INTDIV, 0, kStack, kExceptionIntDivideByZero},
        {"float division by zero", SIGFPE, FPE_FLTDIV, 0, kStack, kExceptionFltDivideByZero},
        {"float invalid", SIGFPE, FPE_FLTINV, 0, kStack, kExceptionFltInvalidOperation},
        {"SIGFPE sent by another process", SIGFPE, SI_USER, 0, kStack, static_cast<uint32_t>(SIGFPE)},
        {"undefined instruction", SIGILL, ILL_ILLOPN, 0, kStack, kExceptionIllegalInstruction},
        {"privileged opcode", SIGILL, ILL_PRVOPC, 0, kStack, kExceptionPrivInstruction},
        {"breakpoint instruction", SIGTRAP, SI_KERNEL, 0, kStack, kExceptionBreakpoint},
        {"single step", SIGTRAP, TRAP_TRACE, 0, kStack, kExceptionSingleStep},
        {"abort", SIGABRT, SI_TKILL, 0, kStack, static_cast<uint32_t>(SIGABRT)},
    };
    for (const SignalCase& c : cases) {
        const uint32_t code = ExceptionCodeFromSignal(c.signal, c.signalCode, c.faultAddress, c.stackPointer);
        EXPECT_EQ(code, c.expected) << c.name;
    }
    EXPECT_STREQ(GetExceptionName(ExceptionCodeFromSignal(SIGABRT, SI_TKILL, 0, kStack)), "UNKNOWN");
}

}  // namespace
