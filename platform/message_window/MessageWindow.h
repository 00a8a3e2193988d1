#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Named message targets inside the process, standing in for hidden windows and their messages between
// threads. A target belongs to the thread that created it: its procedure runs only on that thread, when
// the thread pumps. Any thread may post to a target (queued, no wait) or send to it (waits until the owner
// has handled the message, 5 s at most).
//
// One copy of this state exists per process: the library is shared, so the programs and the button
// libraries they load reach the same targets.

// Pointer-sized, as a window handle is where it crosses a library boundary; 0 is no target.
using MessageWindowId = uintptr_t;

// The target's procedure: (message, wParam, lParam) -> result.
using MessageProcedure = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

constexpr uint32_t kMaxSendTimeoutMs = 5000;

// Creates a target owned by the calling thread under a class name (several targets may share one).
MessageWindowId CreateMessageWindow(const std::string& className, MessageProcedure procedure);
// Only the owning thread destroys a target. Messages still queued for it are dropped and senders waiting on
// it return false. False for an unknown target or a call from another thread.
bool DestroyMessageWindow(MessageWindowId window);
// The oldest live target of that class name, 0 when there is none.
MessageWindowId FindMessageWindow(const std::string& className);

// Queues the message for the owner's pump. False when the target does not exist.
bool PostWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the procedure and gives its result. From the owning thread it runs at once; from another thread the
// caller waits until the owner's pump has run it, at most timeoutMs (capped at 5000). False when the target
// does not exist, is destroyed meanwhile, or the time ran out (the message is then dropped unhandled, unless the
// pump had already begun it).
bool SendWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                       uint32_t timeoutMs = kMaxSendTimeoutMs, intptr_t* result = nullptr);

// As SendWindowMessage, for a sender that needs no answer but must deliver the message once: true when the owner
// has it (handled, or begun when the time ran out, so handled all the same), false when it never reaches the
// procedure (no such target, or the time ran out before the pump took it, and it was withdrawn). Only a false
// one may be sent again.
bool DeliverWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t timeoutMs);

// A test hook, empty by default: called on the sending thread with every sent message dropped unhandled because
// its time ran out, before the send returns. A test whose pump may be starved longer than a sender waits learns
// what was sent all the same. An empty function takes it away.
using DroppedSendObserver =
    std::function<void(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;
void SetDroppedSendObserver(DroppedSendObserver observer);

// A thread that sleeps between pumps names here what wakes it: called, on the posting thread, whenever a message
// is queued for a target the calling thread owns. An empty function takes it away.
void SetPumpWake(std::function<void()> wake);

// Runs, on the calling thread, every message queued so far for the targets it owns, oldest first.
// Returns the number handled. Messages queued while it runs wait for the next pump.
int PumpWindowMessages();

// The process's quit message, which ends a main loop. Posted by PostQuitMessage, and by SIGINT and SIGTERM
// once InstallQuitSignalHandlers has run; TakeQuitMessage reports it once per post, with the signal that
// posted it (0 for PostQuitMessage) when asked.
void PostQuitMessage();
bool TakeQuitMessage(int* signal = nullptr);
// SIGINT and SIGTERM post the quit message instead of ending the process. The handler only sets a flag.
void InstallQuitSignalHandlers();
// A descriptor that becomes readable whenever the quit message is posted, for a loop that sleeps on descriptors;
// -1 before InstallQuitSignalHandlers.
int QuitMessageFd();

// A message box has no screen here: its caption and text become one line on the standard error, and it is
// answered at once, as if its OK button had been pressed.
void ShowMessageBox(const std::string& text, const std::string& caption);
