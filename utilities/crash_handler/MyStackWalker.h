#pragma once

#include "utilities/crash_handler/SignalSafeText.h"

#include <cstddef>

// Collects the call stack of a crashed thread as text, one line per frame, into a caller's buffer:
// "#<n> 0x<address> <symbol>+0x<offset> in <module> (+0x<offset in module>)", "??" for what is unknown.
// Symbols are those the modules export, so programs are linked with their symbols exported; the program's
// own local functions (internal linkage, which no export reaches) come from its own symbol table.
class CMyStackWalker {
public:
    // Loads what the unwinder needs, so the first walk inside a signal handler does not allocate, and reads
    // the program's own function symbols from its file.
    static void Prepare();

    CMyStackWalker(char* buffer, size_t capacity);

    // Walks the calling thread's stack, a signal handler's, and keeps the frames from the interrupted
    // instruction of context (the handler's ucontext_t) onwards. Without a context every frame is kept.
    void ShowCallstack(const void* context);
    const char* GetText() const { return m_text.Text(); }
    size_t GetSize() const { return m_text.Size(); }

    static constexpr int kMaxFrames = 128;

private:
    void OnOutput(const char* text);
    void OutputFrame(void* address, bool isReturnAddress);

    CSignalSafeText m_text;
    int m_frameCount = 0;
};
