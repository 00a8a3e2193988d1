#include "utilities/crash_handler/CrashFacts.h"

#include "utilities/crash_handler/ExceptionCodes.h"

#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#if !defined(__x86_64__)
#error "The crash handler reads x86-64 registers"
#endif

static_assert(sizeof(CCrashRegisters) == sizeof(gregset_t), "register copy follows the signal context");

namespace {

// The platform's number for an x86-64 processor, as crash reports give it.
constexpr int kProcessorAmd64 = 8664;
// Page-fault trap; only its error code says whether the access was a write.
constexpr uint64_t kPageFaultTrap = 14;
constexpr uint64_t kWriteAccessBit = 0x2;

int FindProgramBase(dl_phdr_info* info, size_t, void* data)
{
    uint64_t lowest = UINT64_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
            lowest = header.p_vaddr;
        }
    }
    *static_cast<uint64_t*>(data) = info->dlpi_addr + (lowest == UINT64_MAX ? 0 : lowest);
    // The program itself is the first object; stop there.
    return 1;
}

uint16_t ReadDataSegment()
{
    uint16_t value = 0;
    asm volatile("mov %%ds, %0" : "=r"(value));
    return value;
}

uint16_t ReadExtraSegment()
{
    uint16_t value = 0;
    asm volatile("mov %%es, %0" : "=r"(value));
    return value;
}

}  // namespace

void CaptureProcessFacts(CProcessFacts& facts)
{
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const char* name = started ? started : "";
    if (const char* slash = std::strrchr(name, '/')) {
        name = slash + 1;
    }
    std::strncpy(facts.programName, name, sizeof(facts.programName) - 1);
    facts.programName[sizeof(facts.programName) - 1] = '\0';

    dl_iterate_phdr(FindProgramBase, &facts.baseAddress);
    facts.cpuCount = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    facts.processorType = kProcessorAmd64;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    facts.utcOffsetSeconds = local.tm_gmtoff;
}

void CollectCrashFacts(int signal, const void* signalInfo, const void* context, CCrashFacts& facts)
{
    const auto* info = static_cast<const siginfo_t*>(signalInfo);
    facts.signal = signal;
    facts.signalCode = info ? info->si_code : 0;
    // A signal sent by a process carries its sender in place of an address.
    const bool kernelFault = info && info->si_code > 0;
    facts.faultAddress = kernelFault ? reinterpret_cast<uint64_t>(info->si_addr) : 0;

    if (context) {
        const auto* user = static_cast<const ucontext_t*>(context);
        std::memcpy(&facts.registers, user->uc_mcontext.gregs, sizeof(facts.registers));
        facts.hasRegisters = true;
        facts.writeAccess = kernelFault && facts.registers.trapNumber == kPageFaultTrap &&
                            (facts.registers.error & kWriteAccessBit) != 0;
    }
    // Data and extra segments are the same for every thread of a 64-bit process; the context lacks them.
    facts.ds = ReadDataSegment();
    facts.es = ReadExtraSegment();
    facts.exceptionCode = ExceptionCodeFromSignal(signal, facts.signalCode, facts.faultAddress, facts.registers.rsp);
    facts.processId = static_cast<int>(getpid());
    facts.threadId = static_cast<int>(syscall(SYS_gettid));

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    facts.timeSeconds = now.tv_sec;
    facts.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
}
