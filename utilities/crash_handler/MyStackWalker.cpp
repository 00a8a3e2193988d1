#include "utilities/crash_handler/MyStackWalker.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/ucontext.h>

#include <cstdint>

namespace {

const char* BaseName(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/') {
            name = at + 1;
        }
    }
    return name;
}

}  // namespace

void CMyStackWalker::Prepare()
{
    // The first backtrace loads the unwinder library, which allocates.
    void* frames[2];
    backtrace(frames, 2);
}

CMyStackWalker::CMyStackWalker(char* buffer, size_t capacity)
    : m_text(buffer, capacity)
{
}

void CMyStackWalker::ShowCallstack(const void* context)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    m_frameCount = 0;

    void* interrupted = nullptr;
    int first = 0;
    if (context) {
        const auto* user = static_cast<const ucontext_t*>(context);
        interrupted = reinterpret_cast<void*>(user->uc_mcontext.gregs[REG_RIP]);
        // The unwinder passes through the signal frame and reports the interrupted instruction exactly;
        // the frames before it are the handler's own.
        while (first < count && frames[first] != interrupted) {
            ++first;
        }
        if (first == count) {
            // The interrupted frame could not be unwound into (a jump to a bad address): show it, then all.
            OutputFrame(interrupted, false);
            first = 0;
        }
    }
    for (int i = first; i < count; ++i) {
        OutputFrame(frames[i], frames[i] != interrupted);
    }
}

void CMyStackWalker::OnOutput(const char* text)
{
    m_text.Append(text);
}

void CMyStackWalker::OutputFrame(void* address, bool isReturnAddress)
{
    const auto value = reinterpret_cast<uintptr_t>(address);
    // A return address may already belong to the next function; its call instruction is just before it.
    const uintptr_t lookup = isReturnAddress && value > 0 ? value - 1 : value;

    char buffer[512];
    CSignalSafeText line(buffer, sizeof(buffer));
    line.AppendChar('#').AppendDecimal(m_frameCount++).Append(" 0x").AppendHex(value, 16).AppendChar(' ');
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0) {
        line.Append("?? in ??\n");
        OnOutput(line.Text());
        return;
    }
    if (info.dli_sname && info.dli_saddr) {
        line.Append(info.dli_sname).Append("+0x").AppendHex(value - reinterpret_cast<uintptr_t>(info.dli_saddr));
    } else {
        line.Append("??");
    }
    line.Append(" in ").Append(info.dli_fname ? BaseName(info.dli_fname) : "??");
    if (info.dli_fbase) {
        line.Append(" (+0x").AppendHex(value - reinterpret_cast<uintptr_t>(info.dli_fbase)).AppendChar(')');
    }
    line.AppendChar('\n');
    OnOutput(line.Text());
}
