#include "utilities/crash_handler/MiniDump.h"

#include "utilities/crash_handler/SignalSafeText.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint64_t kPage = 4096;

// Writes the readable part of the stack window page by page: unreadable pages at the start are skipped
// (an overflowed stack pointer sits in the guard page), the first unreadable page after them ends it.
int WriteStack(int fd, CMiniDumpHeader& header)
{
    uint64_t address = header.registers.rsp > kMiniDumpRedZone ? header.registers.rsp - kMiniDumpRedZone : 0;
    const uint64_t end = address + kMiniDumpMaxStack;
    header.stackAddress = address;
    while (address < end) {
        const uint64_t pageEnd = (address / kPage + 1) * kPage;
        const uint64_t pieceEnd = pageEnd < end ? pageEnd : end;
        const int error =
            WriteAllSignalSafe(fd, reinterpret_cast<const void*>(address), static_cast<size_t>(pieceEnd - address));
        if (error == EFAULT) {
            if (header.stackSize > 0) {
                break;
            }
            header.stackAddress = pieceEnd;
        } else if (error != 0) {
            return error;
        } else {
            header.stackSize += pieceEnd - address;
        }
        address = pieceEnd;
    }
    return 0;
}

}  // namespace

int WriteMiniDump(int fd, const CCrashFacts& facts)
{
    CMiniDumpHeader header;
    header.signal = facts.signal;
    header.signalCode = facts.signalCode;
    header.exceptionCode = facts.exceptionCode;
    header.faultAddress = facts.faultAddress;
    header.processId = static_cast<uint64_t>(facts.processId);
    header.threadId = static_cast<uint64_t>(facts.threadId);
    header.timeSeconds = facts.timeSeconds;
    header.registers = facts.registers;

    // The header goes last, once the stack's readable extent is known.
    if (lseek(fd, sizeof(header), SEEK_SET) < 0) {
        return errno;
    }
    if (facts.hasRegisters) {
        if (const int error = WriteStack(fd, header)) {
            return error;
        }
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        return errno;
    }
    return WriteAllSignalSafe(fd, &header, sizeof(header));
}
