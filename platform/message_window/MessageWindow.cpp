/*
 * Passes messages between threads through one queue per owning thread, and keeps the process's
 * quit flag. Posting and sending from another thread queue the message and wake the owner, whose
 * pump then runs the target's procedure. A sender waits on a state it shares with the pump, and
 * that state settles whether the message was run or withdrawn. The registry's mutex and a send's
 * mutex are never held together, so they need no order between them. The quit flag stands apart
 * from the registry and uses atomics, because a signal handler sets it too.
 */
#include "platform/message_window/MessageWindow.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Completion of one sent message, shared by the sender and the pump so that either may give up first.
struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    bool handled = false;
    bool dropped = false;
    bool taken = false;  // the pump runs it: a sender that gives up now no longer drops it
    intptr_t result = 0;
};

struct QueuedMessage {
    MessageWindowId window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::shared_ptr<SendState> send;  // null for a posted message
};

struct Target {
    std::string className;
    // Shared so that a caller can copy the pointer under the lock and run the procedure after
    // releasing it, even if the procedure destroys its own target.
    std::shared_ptr<MessageProcedure> procedure;
    std::thread::id owner;
};

// Everything below is guarded by Registry::mutex; procedures run outside it.
struct Registry {
    std::mutex mutex;
    std::map<MessageWindowId, Target> targets;
    std::map<std::thread::id, std::deque<QueuedMessage>> queues;
    std::map<std::thread::id, std::function<void()>> wakes;
    DroppedSendObserver droppedSendObserver;
    // Starts at 1 because 0 means no target, and only grows, so the map's order is the order of
    // creation.
    MessageWindowId nextId = 1;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry();  // never destroyed: threads may still post at exit
    return *registry;
}

std::atomic<bool> g_quitPosted { false };
std::atomic<int> g_quitSignal { 0 };
std::atomic<int> g_quitFd { -1 };
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Under the registry's lock: the wake only signals, it never takes the lock itself.
void WakeOwner(Registry& registry, std::thread::id owner)
{
    const auto wake = registry.wakes.find(owner);
    if (wake != registry.wakes.end()) {
        wake->second();
    }
}

// Safe in a signal handler: one write to an eventfd.
void SignalQuitFd()
{
    const int fd = g_quitFd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof(one));
    }
}

void CompleteSend(const std::shared_ptr<SendState>& send, bool handled, intptr_t result)
{
    std::lock_guard<std::mutex> lock(send->mutex);
    send->handled = handled;
    send->dropped = !handled;
    send->result = result;
    send->done.notify_all();
}

void QuitSignalHandler(int signal)
{
    // Stored before the flag because TakeQuitMessage reads the flag first; the other order could
    // show it the flag without the signal's number.
    g_quitSignal.store(signal);
    g_quitPosted.store(true);
    SignalQuitFd();
}

}  // namespace

MessageWindowId CreateMessageWindow(const std::string& className, MessageProcedure procedure)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const MessageWindowId id = registry.nextId++;
    registry.targets[id] = Target { className, std::make_shared<MessageProcedure>(std::move(procedure)),
                                    std::this_thread::get_id() };
    return id;
}

bool DestroyMessageWindow(MessageWindowId window)
{
    Registry& registry = TheRegistry();
    // Collected under the registry's lock and completed after it is released, so that the two
    // locks are not nested.
    std::vector<std::shared_ptr<SendState>> abandoned;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto target = registry.targets.find(window);
        if (target == registry.targets.end() || target->second.owner != std::this_thread::get_id()) {
            return false;
        }
        // Only messages still in the queue are found here. Those a running pump has already taken
        // out are dropped by the pump itself, when it no longer finds the target.
        std::deque<QueuedMessage>& queue = registry.queues[target->second.owner];
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->window != window) {
                ++it;
                continue;
            }
            if (it->send) {
                abandoned.push_back(it->send);
            }
            it = queue.erase(it);
        }
        registry.targets.erase(target);
    }
    for (const std::shared_ptr<SendState>& send : abandoned) {
        CompleteSend(send, false, 0);
    }
    return true;
}

MessageWindowId FindMessageWindow(const std::string& className)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The map runs from the lowest id up, so the first match is the oldest target.
    for (const auto& [id, target] : registry.targets) {
        if (target.className == className) {
            return id;
        }
    }
    return 0;
}

bool PostWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto target = registry.targets.find(window);
    if (target == registry.targets.end()) {
        return false;
    }
    registry.queues[target->second.owner].push_back(QueuedMessage { window, message, wParam, lParam, nullptr });
    // Woken after the message is in the queue, under the same lock, so the owner cannot wake, look
    // and miss it.
    WakeOwner(registry, target->second.owner);
    return true;
}

namespace {

// Running means that time ran out after the pump had taken the message: there is no result to
// give, but the message must not be sent again.
enum class SendEnd { Handled, Running, Withdrawn };

SendEnd Send(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t timeoutMs,
             intptr_t* result)
{
    Registry& registry = TheRegistry();
    std::shared_ptr<MessageProcedure> procedure;
    auto send = std::make_shared<SendState>();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto target = registry.targets.find(window);
        if (target == registry.targets.end()) {
            return SendEnd::Withdrawn;
        }
        // The owner calls its procedure directly, ahead of anything in its queue. Queued instead,
        // the message would wait for a pump that this same thread is keeping from running.
        if (target->second.owner == std::this_thread::get_id()) {
            procedure = target->second.procedure;
        } else {
            registry.queues[target->second.owner].push_back(QueuedMessage { window, message, wParam, lParam, send });
            WakeOwner(registry, target->second.owner);
        }
    }
    if (procedure) {
        const intptr_t answer = (*procedure)(message, wParam, lParam);
        if (result) {
            *result = answer;
        }
        return SendEnd::Handled;
    }

    std::unique_lock<std::mutex> lock(send->mutex);
    const auto limit = std::chrono::milliseconds(std::min(timeoutMs, kMaxSendTimeoutMs));
    // The condition is tested before sleeping as well, so a completion that came before the wait
    // is not missed. With a limit of 0 this only checks the state.
    send->done.wait_for(lock, limit, [&] { return send->handled || send->dropped; });
    if (send->handled) {
        if (result) {
            *result = send->result;
        }
        return SendEnd::Handled;
    }
    if (send->dropped) {
        return SendEnd::Withdrawn;
    }
    // The pump sets this under the lock held here, so the message is either withdrawn below or
    // left to the pump, never both.
    if (send->taken) {
        return SendEnd::Running;
    }
    // Whether still queued or not, the pump will skip it from now on.
    send->dropped = true;
    // Released before the registry's lock is taken. The observer then runs with neither lock held
    // and may call the functions here.
    lock.unlock();
    DroppedSendObserver observer;
    {
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        observer = registry.droppedSendObserver;
    }
    if (observer) {
        observer(window, message, wParam, lParam);
    }
    return SendEnd::Withdrawn;
}

}  // namespace

bool SendWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t timeoutMs,
                       intptr_t* result)
{
    return Send(window, message, wParam, lParam, timeoutMs, result) == SendEnd::Handled;
}

bool DeliverWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t timeoutMs)
{
    // Differs from SendWindowMessage only for a message already begun: with a limit of 100 ms and
    // a procedure that takes 300 ms once started at once, that one returns false and this one
    // true.
    return Send(window, message, wParam, lParam, timeoutMs, nullptr) != SendEnd::Withdrawn;
}

void SetDroppedSendObserver(DroppedSendObserver observer)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.droppedSendObserver = std::move(observer);
}

// Wakes are called under the same lock, so once this returns no other thread is still inside the
// wake it replaced.
void SetPumpWake(std::function<void()> wake)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (wake) {
        registry.wakes[std::this_thread::get_id()] = std::move(wake);
    } else {
        registry.wakes.erase(std::this_thread::get_id());
    }
}

int PumpWindowMessages()
{
    Registry& registry = TheRegistry();
    std::deque<QueuedMessage> pending;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto queue = registry.queues.find(std::this_thread::get_id());
        if (queue == registry.queues.end() || queue->second.empty()) {
            return 0;
        }
        // Takes the whole batch at once. A procedure that posts to its own thread fills the
        // emptied queue, so it cannot keep this pump from ending.
        pending.swap(queue->second);
    }

    int handled = 0;
    for (const QueuedMessage& message : pending) {
        std::shared_ptr<MessageProcedure> procedure;
        {
            // Looked up again for each message, as an earlier procedure in the batch may have
            // destroyed the target.
            std::lock_guard<std::mutex> lock(registry.mutex);
            const auto target = registry.targets.find(message.window);
            if (target != registry.targets.end()) {
                procedure = target->second.procedure;
            }
        }
        if (message.send) {
            std::lock_guard<std::mutex> lock(message.send->mutex);
            if (message.send->dropped) {
                continue;  // the sender gave up waiting
            }
            // Set in the same hold of the lock as the check above; in between, a sender could
            // otherwise withdraw a message that is about to run.
            message.send->taken = procedure != nullptr;
        }
        if (!procedure) {
            if (message.send) {
                // Releases the sender now instead of letting it wait out its time for a target
                // that is gone.
                CompleteSend(message.send, false, 0);
            }
            continue;
        }
        // No lock is held here, so the procedure may post, send, create or destroy targets, or
        // pump again.
        const intptr_t answer = (*procedure)(message.message, message.wParam, message.lParam);
        ++handled;
        if (message.send) {
            CompleteSend(message.send, true, answer);
        }
    }
    return handled;
}

void PostQuitMessage()
{
    g_quitPosted.store(true);
    SignalQuitFd();
}

bool TakeQuitMessage(int* signal)
{
    // Emptied before the flag is taken: a post in between leaves the descriptor readable, never the flag unseen.
    const int fd = g_quitFd.load();
    if (fd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = read(fd, &count, sizeof(count));
    }
    // Posts made before this point merge into one: after two of them the first call returns true
    // and the next false.
    const bool posted = g_quitPosted.exchange(false);
    const int bySignal = g_quitSignal.exchange(0);
    if (signal) {
        *signal = posted ? bySignal : 0;
    }
    return posted;
}

void InstallQuitSignalHandlers()
{
    int expected = -1;
    // Non-blocking, so that TakeQuitMessage returns at once when nothing was posted.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Only the first descriptor is kept. A repeated call finds the value no longer -1 and closes
    // its own, so a descriptor already handed out by QuitMessageFd stays valid.
    if (fd >= 0 && !g_quitFd.compare_exchange_strong(expected, fd)) {
        close(fd);
    }
    struct sigaction action {};
    action.sa_handler = &QuitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed after the descriptor is published, so the first signal handled can already wake a
    // loop sleeping on it.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int QuitMessageFd() { return g_quitFd.load(); }

void ShowMessageBox(const std::string& text, const std::string& caption)
{
    // One write, so that lines of two threads never interleave.
    const std::string line = "MessageBox \"" + caption + "\": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
