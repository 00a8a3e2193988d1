/*
 * Turns the facts of a crash into the readable report, using fixed-size locals and integer
 * arithmetic so that it can run inside the signal handler. ReadMemoryStatus comes first: it
 * streams a maps listing through CMapsWalker, which sums the mapped regions and the gaps between
 * them. FormatCrashReport then takes those totals, the crash and process facts and the finished
 * call stack, and appends the sections in order to the caller's CSignalSafeText. The calendar date
 * is worked out here from seconds and a UTC offset read earlier.
 */
#include "utilities/crash_handler/CrashReport.h"

#include "utilities/crash_handler/ExceptionCodes.h"

#include <unistd.h>

#include <cerrno>

namespace {

struct LocalDateTime {
    int64_t year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970 to a civil date and time (proleptic Gregorian), without the time-zone code, which may
// lock or allocate.
LocalDateTime ToDateTime(int64_t seconds)
{
    constexpr int64_t kSecondsPerDay = 86400;
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder; borrowing a
    // day keeps rest within 0 to 86399. For -1 second, days goes from 0 to -1 and rest becomes
    // 86399, which is 23:59:59 on the day before.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    LocalDateTime result;
    result.hour = static_cast<int>(rest / 3600);
    result.minute = static_cast<int>(rest / 60 % 60);
    result.second = static_cast<int>(rest % 60);

    // Counts days from 1 March of year 0. With years starting in March the leap day comes last, so
    // it shifts no month's start. Day 0 becomes 719468 and gives era 4, yearOfEra 369, dayOfYear
    // 306 and monthIndex 10, which is 1 January 1970.
    days += 719468;
    // An era is 400 years, or 146097 days. Negative counts are shifted first so that the division
    // rounds down and dayOfEra stays within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. The last term keeps the era's
    // final day, 146096, in year 399 instead of 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March span 153 days (31, 30, 31, 30, 31) and the pattern repeats; this
    // inverts it, with 0 for March and 11 for February.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    result.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    result.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close a year that began the March before, so the civil year is one
    // higher.
    result.year = yearOfEra + era * 400 + (result.month <= 2 ? 1 : 0);
    return result;
}

// Reads a maps listing character by character, so lines may span reads of any size.
class CMapsWalker {
public:
    // The field reader sees a newline before EndLine does, so a line that breaks off inside an
    // address is marked invalid and then dropped.
    void Feed(char c)
    {
        switch (m_line.field) {
        case Field::Start: ReadAddress(c, m_line.start, '-', Field::End); break;
        case Field::End: ReadAddress(c, m_line.end, ' ', Field::Permissions); break;
        case Field::Permissions: ReadPermission(c); break;
        case Field::Rest: break;
        }
        if (c == '\n') {
            EndLine();
        }
    }

    // Adds the space above the last mapping. Call it once, after the last character: m_previousEnd
    // does not move here, so a second call would add the same gap again.
    CMemoryStatus Finish()
    {
        AddFree(kUserAddressTop);
        return m_status;
    }

private:
    enum class Field { Start, End, Permissions, Rest };

    struct Line {
        Field field = Field::Start;
        uint64_t start = 0;
        uint64_t end = 0;
        int permissionCount = 0;
        bool accessible = false;
        bool valid = true;
    };

    // Builds the value one lowercase hex digit at a time until the separator: "1a-" gives 1, then
    // 1 * 16 + 10 = 26. Any other character makes the line invalid.
    void ReadAddress(char c, uint64_t& value, char end, Field next)
    {
        if (c == end) {
            m_line.field = next;
        } else if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        } else {
            m_line.field = Field::Rest;
            m_line.valid = false;
        }
    }

    // "rwxp": any of the first three letters present means the region is usable.
    void ReadPermission(char c)
    {
        // The fourth letter, private or shared, is not a dash either; counting it would make a
        // region without access look accessible.
        if (m_line.permissionCount < 3 && c != '-') {
            m_line.accessible = true;
        }
        if (++m_line.permissionCount == 4) {
            m_line.field = Field::Rest;
        }
    }

    void EndLine()
    {
        const Line& line = m_line;
        // Regions starting at or above the top of user space, such as the kernel's vsyscall page,
        // are left out; otherwise the huge hole below them would count as free.
        if (line.valid && line.permissionCount == 4 && line.end > line.start && line.start < kUserAddressTop) {
            AddFree(line.start);
            (line.accessible ? m_status.committed : m_status.reserved) += line.end - line.start;
            m_previousEnd = line.end;
        }
        // The addresses accumulate digit by digit, so the next line has to start from zero.
        m_line = Line{};
    }

    // Relies on the listing being in ascending order. Regions that touch leave no gap, and the
    // caller moves m_previousEnd afterwards.
    void AddFree(uint64_t until)
    {
        if (until <= m_previousEnd) {
            return;
        }
        const uint64_t gap = until - m_previousEnd;
        m_status.free += gap;
        if (gap > m_status.largestFree) {
            m_status.largestFree = gap;
        }
    }

    CMemoryStatus m_status;
    uint64_t m_previousEnd = 0;
    Line m_line;
};

// Both figures round down: 5000000 bytes give 4882K and 4M. The end text follows the line's own
// newline, so "\n" leaves a blank line.
void AppendKilobytesLine(CSignalSafeText& out, const char* label, uint64_t bytes, const char* end)
{
    out.Append(label).AppendUnsigned(bytes >> 10).Append("K (").AppendUnsigned(bytes >> 20).Append("M) bytes\n");
    out.Append(end);
}

void AppendRegister(CSignalSafeText& out, const char* name, uint64_t value, const char* after)
{
    out.Append(name).AppendChar('=').AppendHex(value, 16).Append(after);
}

// The mask lets callers pass csgsfs merely shifted: from 0x002B000000000033, CS is 0x33 and SS,
// after a shift by 48, is 0x2B.
void AppendSegment(CSignalSafeText& out, const char* name, uint64_t value, const char* after)
{
    out.Append(name).AppendChar('=').AppendHex(value & 0xFFFF, 4).Append(after);
}

void AppendRegisters(CSignalSafeText& out, const CCrashFacts& crash)
{
    const CCrashRegisters& r = crash.registers;
    out.Append("Registers\n=========\n");
    AppendRegister(out, "RAX", r.rax, " ");
    AppendRegister(out, "RBX", r.rbx, " ");
    AppendRegister(out, "RCX", r.rcx, " ");
    AppendRegister(out, "RDX", r.rdx, "\n");
    AppendRegister(out, "RSI", r.rsi, " ");
    AppendRegister(out, "RDI", r.rdi, " ");
    AppendRegister(out, "RBP", r.rbp, " ");
    AppendRegister(out, "RSP", r.rsp, " ");
    AppendRegister(out, "RIP", r.rip, "\n");
    AppendRegister(out, "R8", r.r8, " ");
    AppendRegister(out, "R9", r.r9, " ");
    AppendRegister(out, "R10", r.r10, " ");
    AppendRegister(out, "R11", r.r11, "\n");
    AppendRegister(out, "R12", r.r12, " ");
    AppendRegister(out, "R13", r.r13, " ");
    AppendRegister(out, "R14", r.r14, " ");
    AppendRegister(out, "R15", r.r15, "\n");
    out.Append("FLG=").AppendHex(r.eflags & 0xFFFFFFFF, 8).AppendChar(' ');
    AppendSegment(out, "CS", r.csgsfs, " ");
    AppendSegment(out, "DS", crash.ds, " ");
    AppendSegment(out, "SS", r.csgsfs >> 48, " ");
    AppendSegment(out, "ES", crash.es, " ");
    AppendSegment(out, "FS", r.csgsfs >> 32, " ");
    AppendSegment(out, "GS", r.csgsfs >> 16, "\n\n");
}

}  // namespace

// Reads from the current position of fd and leaves closing it to the caller. The walker keeps its
// state between chunks, so a line split across two reads is still parsed whole.
CMemoryStatus ReadMemoryStatus(int fd)
{
    CMapsWalker walker;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error both end the walk, with the totals gathered so far.
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            walker.Feed(chunk[i]);
        }
    }
    return walker.Finish();
}

// The log line and the report both take their reason from here, so they agree.
void FormatCrashReason(CSignalSafeText& out, uint32_t exceptionCode)
{
    out.Append("0x").AppendHex(exceptionCode).Append(" - ").Append(GetExceptionName(exceptionCode));
}

// Call it after the dump attempt and the stack walk, since it prints the outcome of both.
void FormatCrashReport(CSignalSafeText& out, const CProcessFacts& process, const CCrashFacts& crash,
                       const char* callStack, const CMemoryStatus& memory, bool dumpSaved)
{
    out.Append("Crash report\n============\n");
    out.Append("Process: ").Append(process.programName).Append("@Base=0x").AppendHex(process.baseAddress, 8);
    out.AppendChar('\n');

    out.Append("Reason: ");
    FormatCrashReason(out, crash.exceptionCode);
    out.Append(" at ").AppendHex(crash.registers.csgsfs & 0xFFFF, 4).AppendChar(':');
    out.AppendHex(crash.registers.rip, 16).AppendChar('\n');
    // A stack overflow has its own code, so it gets no address line.
    if (crash.exceptionCode == kExceptionAccessViolation) {
        out.Append("Attempt to ").Append(crash.writeAccess ? "write to" : "read from").Append(" 0x");
        out.AppendHex(crash.faultAddress, 8).AppendChar('\n');
    }
    out.Append("Thread ID: 0x").AppendHex(static_cast<uint64_t>(crash.threadId)).Append(" [");
    out.AppendDecimal(crash.threadId).Append("]\n\n");

    out.Append("Call stack\n==========\n").Append(callStack).AppendChar('\n');

    // Adding the offset before the conversion makes the result local time.
    const LocalDateTime local = ToDateTime(crash.timeSeconds + process.utcOffsetSeconds);
    out.Append("Environment\n===========\n");
    out.Append("Date/time: ").AppendDecimal(local.day).AppendChar('/').AppendDecimal(local.month).AppendChar('/');
    out.AppendDecimal(local.year).Append(", ").AppendDecimal(local.hour, 2).AppendChar(':');
    out.AppendDecimal(local.minute, 2).AppendChar(':').AppendDecimal(local.second, 2).AppendChar(':');
    out.AppendDecimal(crash.milliseconds).AppendChar('\n');
    out.Append("Number of CPUs: ").AppendDecimal(process.cpuCount).Append("\nProcessor type: ");
    out.AppendDecimal(process.processorType).Append("\n\n");

    out.Append("Memory status\n=============\n");
    AppendKilobytesLine(out, "Total Reserved: ", memory.reserved, "");
    AppendKilobytesLine(out, "Total Commited: ", memory.committed, "");
    AppendKilobytesLine(out, "Total Free: ", memory.free, "");
    AppendKilobytesLine(out, "Largest Free: ", memory.largestFree, "\n");

    // Without a signal context the registers are only zeros, so the section is left out.
    if (crash.hasRegisters) {
        AppendRegisters(out, crash);
    }
    out.Append(dumpSaved ? "\nMini dump saved successfully.\n" : "\nFailed to save minidump.\n");
}
